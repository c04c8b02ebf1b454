/*
 * Turns a result code into a fixed English sentence for logs and messages. One switch maps the
 * code to a string literal, so no memory is allocated, no state is kept and the caller must not
 * free the pointer.
 */
#include "os/audio/Result.h"

namespace os::audio {

const char* resultString(Result result) {
    // With no default label, a compiler that checks enum switches can point out a newly added
    // Result that has no sentence here.
    switch (result) {
        case Result::Ok:
            return "No errors.";
        case Result::InvalidHandle:
            return "An invalid object handle was used.";
        case Result::InvalidParameter:
            return "An invalid parameter was passed to this function.";
        case Result::NotInitialized:
            return "The audio system has no output; it was not initialized or its initialization failed.";
        case Result::AlreadyInitialized:
            return "The audio system is already initialized; output settings must come before init.";
        case Result::OutputFailed:
            return "The audio output device could not be opened.";
        case Result::OutputError:
            return "The audio output refused the operation.";
        case Result::Unsupported:
            return "The operation is not supported by this output.";
        case Result::FileNotFound:
            return "The file could not be opened.";
        case Result::FileBad:
            return "The file holds no audio stream that can be decoded.";
        case Result::FileTooLarge:
            return "The sound is too long to be loaded whole; stream it instead.";
        case Result::ChannelsExhausted:
            return "Every channel is playing; no channel is free.";
        case Result::OutOfMemory:
            return "Not enough memory or resources.";
    }
    // Reached only by a number cast to Result that matches no enumerator: 99, say, matches no case
    // and leaves the switch.
    return "Unknown error.";
}

}  // namespace os::audio
