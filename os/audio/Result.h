#pragma once
// What every operation of the audio layer answers. Nothing here throws: a failed call leaves the
// object as it was and says why.

namespace os::audio {

enum class Result : int {
    Ok = 0,
    InvalidHandle,       // the object was released, never made, or belongs to a released system
    InvalidParameter,    // a value out of range, or a group placed under itself
    NotInitialized,      // the system has no output yet (init not called, or it failed)
    AlreadyInitialized,  // an output setting changed, or init called again, after init
    OutputFailed,        // the output device or its mixing context could not be opened
    OutputError,         // the mixer refused an operation
    Unsupported,         // the operation needs another kind of output
    FileNotFound,        // the file could not be opened for reading
    FileBad,             // the bytes hold no audio stream that decodes
    FileTooLarge,        // a whole sound would decode to more than the layer keeps in memory
    ChannelsExhausted,   // every channel is playing
    OutOfMemory,         // an allocation failed
};

// A sentence describing the result; "Unknown error." for a value outside the table.
[[nodiscard]] const char* resultString(Result result);

}  // namespace os::audio
