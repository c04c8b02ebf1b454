/*
 * Times each drawn frame and samples memory and actor counts after it, then turns the records into
 * CSV text. The pre-draw callback appends a record and the post-draw callback completes it, with a
 * flag marking that the last record is still open. That flag and the record queue must change
 * together, since both the callbacks and the export rely on them agreeing. Exporting reads the
 * records without clearing them, so it can be repeated.
 */
#include "shell/GLView2Statistics.h"

#include <cstdio>
#include <memory>
#include <sstream>

#include <lua.hpp>
#include <sys/stat.h>

#include "engine/core/Timer.h"
#include "engine/core/dbg/Print.h"
#include "engine/lua/LuaState.h"
#include "engine/resources/Resources.h"
#include "engine/scene/ActorBase.h"
#include "engine/scene/Engine.h"
#include "engine/scene/RootGame.h"
#include "platform/filesystem/FileSystemiOS.h"

namespace shell {

namespace {

// The root and every live actor below it; a destroyed actor's subtree is not counted.
std::int32_t countActors(const engine::ActorBase& actor) {
    // The actor itself counts as one: a root with two live children, one of which has a live
    // child, gives 4.
    std::int32_t count = 1;
    for (const std::unique_ptr<engine::ActorBase>& child : actor.getAllOwned()) {
        if (child != nullptr && !child->isDestroyed()) {
            count += countActors(*child);
        }
    }
    return count;
}

bool exists(const std::string& path) {
    struct stat info {};
    // A directory of that name counts as existing too, and any failure of stat reads as absent.
    return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

GLView2Statistics::GLView2Statistics(engine::Engine* engine) : m_engine(engine) {}

void GLView2Statistics::start() {
    m_frame_data.clear();
    // Has to be reset along with the queue: an open flag over an empty queue would make
    // glViewPreDraw pop a record that is not there.
    m_open_frame = false;
    m_gather_data = true;
}

void GLView2Statistics::end() {
    // The records stay, a frame still being drawn included: its start is kept, and the file leaves it
    // out until a later start clears everything, since it has no end to report.
    m_gather_data = false;
}

void GLView2Statistics::glViewPreDraw(KRGLView2& /*view*/) {
    if (!m_gather_data) {
        return;
    }
    // The previous frame never reached its post-draw call, so its record has no end and gives way
    // to the new one.
    if (m_open_frame) {
        m_frame_data.pop_back();
    }
    glview2::FrameData frame;
    frame.start = timer::getTime();
    m_frame_data.push_back(frame);
    m_open_frame = true;
}

void GLView2Statistics::glViewPreDelegateRender(KRGLView2& /*view*/) {}
void GLView2Statistics::glViewPostDelegateRender(KRGLView2& /*view*/) {}

void GLView2Statistics::glViewPostDraw(KRGLView2& /*view*/) {
    // Without an open record there is nothing to complete, as when gathering started in the middle
    // of a frame.
    if (!m_gather_data || !m_open_frame) {
        return;
    }
    glview2::FrameData& frame = m_frame_data.back();
    // Taken before the sampling below, so the cost of measuring lands in stats_cost and not in the
    // frame's duration.
    frame.end = timer::getTime();
    if (m_gather_lua_memory) {
        engine::lua::LuaState& state = engine::lua::LuaState::instance();
        if (lua_State* const L = state.state()) {
            // Lua reports whole kilobytes and the remaining bytes separately: 300 and 512 give 300
            // * 1024 + 512 = 307712 bytes, which the file shows as 300.5.
            frame.script_memory = lua_gc(L, LUA_GCCOUNT, 0) * 1024 + lua_gc(L, LUA_GCCOUNTB, 0);
        }
    }
    if (m_gather_texture_memory) {
        frame.resource_memory =
            static_cast<std::uint32_t>(engine::Resources::instance().getTotalMemoryUsage());
    }
    // Without an engine or a root the count stays 0. The walk visits the whole live tree, so its
    // cost grows with the scene.
    if (m_gather_actor_counts && m_engine != nullptr && m_engine->getRoot() != nullptr) {
        frame.scene_actors = countActors(*m_engine->getRoot());
    }
    frame.stats_cost = timer::getTime() - frame.end;
    m_open_frame = false;
}

std::string GLView2Statistics::csv() const {
    std::ostringstream text;
    // Counts significant digits, not decimals. The default of six would print a time of 12345.678
    // as 12345.7.
    text.precision(10);
    text << "Frame Number"
         << ", Start, End, Duration, Stats Cost ";
    // The switches are read when the text is made, here and again for each row, so header and rows
    // agree. A value not gathered when its frame was recorded appears as 0 if its switch is on
    // now.
    if (m_gather_lua_memory) {
        text << ", Lua Mem (kb)";
    }
    if (m_gather_texture_memory) {
        text << ", Resource Mem (kb)";
    }
    if (m_gather_actor_counts) {
        text << ", Scene Actors, Window Actors";
    }
    text << "\n";
    // Every finished frame has its row; only a frame still being drawn has none.
    const std::size_t rows = m_frame_data.size() - (m_open_frame ? 1 : 0);
    // An open frame is the last record, so shortening the range by one leaves out exactly that
    // one. Row numbers start at 0.
    for (std::size_t i = 0; i < rows; ++i) {
        const glview2::FrameData& frame = m_frame_data[i];
        text << i << ", " << frame.start << ", " << frame.end << ", " << frame.end - frame.start << ", "
             << frame.stats_cost;
        if (m_gather_lua_memory) {
            text << ", " << static_cast<float>(frame.script_memory) / 1024.0F;
        }
        if (m_gather_texture_memory) {
            text << ", " << static_cast<float>(frame.resource_memory) / 1024.0F;
        }
        if (m_gather_actor_counts) {
            text << ", " << frame.scene_actors << ", " << frame.window_actors;
        }
        text << "\n";
    }
    return text.str();
}

bool GLView2Statistics::writeCSV(const std::string& path) const {
    const std::string text = csv();
    const platform::filesystem::FileSystemiOS files;
    if (files.writeFile(path, text.data(), static_cast<unsigned>(text.size())) != 0) {
        dbg::print("GLView2Statistics::saveCSV - WARNING - the file \"%s\" could not be written",
                   path.c_str());
        return false;
    }
    return true;
}

std::string GLView2Statistics::saveCSV(const std::string& folder) const {
    // A lone open frame counts as no data, because it would produce no row.
    if (m_frame_data.size() == (m_open_frame ? 1U : 0U)) {
        dbg::print("GLView2Statistics:saveCSV - no data to write, returning");
        return {};
    }
    dbg::print("GLView2Statistics::saveCSV");
    // Takes the lowest free number, so gaps are filled: with stats_1.csv and stats_3.csv present,
    // the next file is stats_2.csv.
    for (unsigned n = 1;; ++n) {
        const std::string path = folder + "/" + kFilePrefix + std::to_string(n) + ".csv";
        if (!exists(path)) {
            // A failed write ends the search instead of moving on to the next number, which could
            // otherwise go on without end.
            return writeCSV(path) ? path : std::string();
        }
    }
}

}  // namespace shell
