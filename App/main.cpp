// The main job for now: plays a clip headless through the engine and prints its play events.
//   velmora-play [clip]   without a clip, a 3-second sample is made with ffmpeg
#include "Platform/Dispatch/Queue.h"
#include "Platform/Dispatch/RunLoop.h"
#include "Platform/Foundation/Value.h"
#include "Platform/UI/Graphics/MetalLayer.h"
#include "Player/PlayerViewModel.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr double kTimeoutSeconds = 60;

class PrintingDelegate final : public VideoPlayerDelegate {
public:
    void onPlayEvent(PlayerEventType code, const foundation::Dictionary& data) override
    {
        const std::string line = "play event " + std::to_string(code) + " " + data.dump();
        dispatch::mainQueue().async([line] { std::printf("%s\n", line.c_str()); });
        if (code == PlayerEventTypeEndOfFile)
            ended = true;
    }
    std::atomic<bool> ended{false};
};

std::string makeSample()
{
    const auto path = std::filesystem::temp_directory_path() / "velmora-sample.mkv";
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y "
                                "-f lavfi -i testsrc=size=320x240:rate=25:duration=3 "
                                "-f lavfi -i sine=frequency=440:duration=3 -c:v mpeg4 -c:a aac '" +
                                path.string() + "'";
    if (std::system(command.c_str()) != 0)
        return "";
    return path.string();
}

} // namespace

int main(int argc, char** argv)
{
    dispatch::RunLoop& loop = dispatch::RunLoop::main();
    const std::string clip = argc > 1 ? argv[1] : makeSample();
    if (clip.empty()) {
        std::fprintf(stderr, "could not make a sample clip with ffmpeg\n");
        return 1;
    }
    std::printf("playing %s\n", clip.c_str());

    auto delegate = std::make_shared<PrintingDelegate>();
    auto engine = PlayerViewModel::make(ui::MetalLayer::make());
    engine->setOption({{"vo", "null"}, {"ao", "null"}});
    engine->setDelegate(delegate);
    engine->loadVideo(clip);
    engine->play();

    if (!loop.runUntil([&] { return delegate->ended.load(); }, kTimeoutSeconds))
        std::printf("no end of file after %.0f s\n", kTimeoutSeconds);
    engine->stop();
    engine->quit();
    loop.runUntil([&] { return !engine->hasHandle(); }, 10);
    loop.drain();
    std::printf("done\n");
    return 0;
}
