// The bunny scene in a real window under Xvfb, drawn by LÖVE (Debian's `love`, 11.4) and by our
// runner, in turns at the same sprite counts: 32 x 32 sprites in a 320 x 480 window, each moved by
// script physics (a velocity, gravity, bounces off the window's edges), drawn back to back (no
// vsync, no pacing), llvmpipe rasterising with 4 threads on both sides. "love_ms" and "ours_ms" are
// the mean frame times after the warm-up frames, "ratio" ours over LÖVE's.
//
// The benchmark starts its own Xvfb (a free display through -displayfd) and ends it. Without `love`
// or `Xvfb` it is skipped with the reason (`make setup-dev` installs `love`).

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "shell/Runner.h"

namespace {

constexpr int kWarmUpFrames = 60;
constexpr int kMeasuredFrames = 300;
constexpr int kRounds = 2;

[[nodiscard]] bool isProgram(const std::string& path) {
    return ::access(path.c_str(), X_OK) == 0;
}

// An Xvfb of its own, on the display it chose; ended when this goes.
class Xvfb {
public:
    Xvfb() {
        int ready[2] = {-1, -1};
        if (::pipe(ready) != 0) {
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            const int devNull = ::open("/dev/null", O_RDWR);
            ::dup2(devNull, STDIN_FILENO);
            ::dup2(devNull, STDOUT_FILENO);
            ::dup2(devNull, STDERR_FILENO);
            const std::string fd = std::to_string(ready[1]);
            ::execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
                    "-nolisten", "tcp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(ready[1]);
        if (m_pid > 0) {
            // Xvfb writes the display's number once it accepts clients.
            std::string number;
            char c = 0;
            while (::read(ready[0], &c, 1) == 1 && c != '\n') {
                number += c;
            }
            if (!number.empty()) {
                m_display = ":" + number;
            }
        }
        ::close(ready[0]);
    }
    ~Xvfb() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
    }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    // ":N", or empty when the server did not start.
    [[nodiscard]] const std::string& display() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

// The same scene for both: sprites start at places and speeds from one generator of their own
// (seeded alike), fall at 500 units a second squared and bounce off the sides and the floor without
// losing speed, so that they keep spreading over the window, in a world of 320 x 480 units with the
// origin at the bottom left.
constexpr const char* kPhysics = R"lua(
local seed = 1
local function random()
    seed = (seed * 1103515245 + 12345) % 2147483648
    return seed / 2147483648
end
local function makeBunnies(count)
    local x, y, vx, vy = {}, {}, {}, {}
    for i = 0, count - 1 do
        x[i], y[i] = random() * 288, 100 + random() * 348
        vx[i], vy[i] = random() * 400 - 200, random() * 200 - 100
    end
    return x, y, vx, vy
end
local function step(x, y, vx, vy, count, dt)
    for i = 0, count - 1 do
        local px, py, sx, sy = x[i] + vx[i] * dt, y[i] + vy[i] * dt, vx[i], vy[i] - 500 * dt
        if px < 0 then px, sx = 0, -sx elseif px > 288 then px, sx = 288, -sx end
        if py < 0 then py, sy = 0, -sy elseif py > 448 then py, sy = 448, 0 end
        x[i], y[i], vx[i], vy[i] = px, py, sx, sy
    end
end
)lua";

// Our side: the runner's demo scene, the sprites placed in one call a frame. A sprite's location is
// its centre, in a world centred on the origin.
std::string ourScene(int sprites) {
    const std::string count = std::to_string(sprites);
    return std::string(kPhysics) + R"lua(
local count = )lua" +
           count +
           R"lua(
local x, y, vx, vy = makeBunnies(count)
local last
local demo = { title = "bunnies", sprite_count = count, world_width = 320, world_height = 480,
               backdrop = {0.1, 0.1, 0.1} }
function demo.place_sprites(values, n, time)
    local dt = last and (time - last) or 0
    if dt > 0.1 then dt = 0.1 end
    step(x, y, vx, vy, n, dt)
    for i = 0, n - 1 do
        local at = i * 8
        values[at + 1], values[at + 2] = x[i] + 16 - 160, y[i] + 16 - 240
        if not last then
            values[at + 3], values[at + 4] = -1, 32
            values[at + 5], values[at + 6], values[at + 7], values[at + 8] = 1, 1, 1, 1
        end
    end
    last = time
end
return demo
)lua";
}

// LÖVE's side, y downwards: one white 32 x 32 image drawn per sprite (LÖVE batches the draws).
std::string loveMain(int sprites) {
    return std::string(kPhysics) + R"lua(
local count = )lua" +
           std::to_string(sprites) +
           R"lua(
local warmUp, measured = )lua" +
           std::to_string(kWarmUpFrames) + ", " + std::to_string(kMeasuredFrames) +
           R"lua(
local x, y, vx, vy = makeBunnies(count)
local image, frames, start
function love.load()
    local data = love.image.newImageData(32, 32)
    data:mapPixel(function() return 1, 1, 1, 1 end)
    image = love.graphics.newImage(data)
    frames = 0
end
function love.update(dt)
    if dt > 0.1 then dt = 0.1 end
    step(x, y, vx, vy, count, dt)
end
function love.draw()
    love.graphics.clear(0.1, 0.1, 0.1)
    for i = 0, count - 1 do
        love.graphics.draw(image, x[i], 448 - y[i])
    end
    frames = frames + 1
    if frames == warmUp then
        start = love.timer.getTime()
    elseif frames == warmUp + measured then
        io.write(string.format("frame_ms %.6f\n", (love.timer.getTime() - start) * 1000 / measured))
        io.flush()
        love.event.quit()
    end
end
)lua";
}

constexpr const char* kLoveConf = R"lua(
function love.conf(t)
    t.window.width, t.window.height = 320, 480
    t.window.vsync = 0
    t.modules.audio, t.modules.sound, t.modules.joystick, t.modules.physics = false, false, false, false
end
)lua";

// Mean frame time of one LÖVE run in milliseconds, negative when it failed.
double runLove(const std::string& display, int sprites, const std::string& dir, std::string& error) {
    std::ofstream(dir + "/main.lua") << loveMain(sprites);
    std::ofstream(dir + "/conf.lua") << kLoveConf;
    const std::string command =
        "DISPLAY=" + display + " LP_NUM_THREADS=4 SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null /usr/bin/love '" +
        dir + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        error = "love could not be started";
        return -1.0;
    }
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        output += buffer;
    }
    ::pclose(pipe);
    const std::size_t at = output.find("frame_ms ");
    if (at == std::string::npos) {
        error = "love gave no frame time: " + output;
        return -1.0;
    }
    return std::stod(output.substr(at + 9));
}

// Mean frame time of one run of our runner in a window, from its frame statistics.
double runOurs(int sprites, const std::string& dir, std::string& error) {
    shell::RunnerOptions options;
    options.frames = kWarmUpFrames + kMeasuredFrames;
    options.frames_given = true;
    options.fps = 0;
    options.max_sprites = static_cast<std::uint32_t>(sprites);
    options.script_jit = true;
    options.demo_script = ourScene(sprites);
    options.stats_path = dir + "/ours.csv";
    std::ostringstream out;
    if (shell::Runner(options).run(out) != 0 ||
        out.str().find("runner: 0 script errors") == std::string::npos) {
        error = "the runner failed: " + out.str();
        return -1.0;
    }
    if (out.str().find("running headless") != std::string::npos) {
        error = "the runner did not open its window: " + out.str();
        return -1.0;
    }
    // Frame starts: the mean time from the warm-up's end to the last frame's start.
    std::ifstream csv(options.stats_path);
    std::string line;
    std::getline(csv, line);
    std::vector<double> starts;
    while (std::getline(csv, line)) {
        std::istringstream row(line);
        double frame = 0;
        double start = 0;
        char comma = 0;
        if (row >> frame >> comma >> start) {
            starts.push_back(start);
        }
    }
    if (starts.size() < static_cast<std::size_t>(kWarmUpFrames) + 2) {
        error = "the runner's statistics hold too few frames";
        return -1.0;
    }
    const auto frames = static_cast<double>(starts.size() - 1 - kWarmUpFrames);
    return (starts.back() - starts[kWarmUpFrames]) * 1000.0 / frames;
}

void BM_SpriteSceneAgainstLove(benchmark::State& state) {
    if (!isProgram("/usr/bin/love")) {
        state.SkipWithError("Debian's love is not installed (make setup-dev installs it)");
        return;
    }
    if (!isProgram("/usr/bin/Xvfb")) {
        state.SkipWithError("Xvfb is not installed");
        return;
    }
    char pattern[] = "/tmp/kr_love_bench_XXXXXX";
    const char* const dir = ::mkdtemp(pattern);
    if (dir == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const Xvfb server;
    if (server.display().empty()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    ::setenv("DISPLAY", server.display().c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("LP_NUM_THREADS", "4", 1);
    const auto sprites = static_cast<int>(state.range(0));
    double loveMs = 0;
    double ourMs = 0;
    std::string error;
    for (auto _ : state) {
        for (int round = 0; round < kRounds && error.empty(); ++round) {
            for (int side = 0; side < 2 && error.empty(); ++side) {
                if ((side == 0) == (round % 2 == 0)) {
                    const double ms = runLove(server.display(), sprites, dir, error);
                    loveMs += ms / kRounds;
                } else {
                    const double ms = runOurs(sprites, dir, error);
                    ourMs += ms / kRounds;
                }
            }
        }
    }
    std::remove((std::string(dir) + "/main.lua").c_str());
    std::remove((std::string(dir) + "/conf.lua").c_str());
    std::remove((std::string(dir) + "/ours.csv").c_str());
    ::rmdir(dir);
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    state.counters["love_ms"] = loveMs;
    state.counters["ours_ms"] = ourMs;
    state.counters["love_fps"] = 1000.0 / loveMs;
    state.counters["ours_fps"] = 1000.0 / ourMs;
    state.counters["ratio"] = ourMs / loveMs;
}

}  // namespace

BENCHMARK(BM_SpriteSceneAgainstLove)
    ->ArgName("sprites")
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(5000)
    ->Arg(10000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
