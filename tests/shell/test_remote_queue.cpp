// The remote queue on its own: values between commands wait as one, commands keep their order with the
// values sent before them, the set-up is saved once per burst, and the bound refuses.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <functional>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "shell/remote_queue.h"
#include "shell/shell_rules.h"

namespace gpr {
namespace {

using test::PumpUntil;

struct RemoteQueueAlone : ::testing::Test {
    bool inLoop = false;
    std::vector<std::function<void()>> held;  // what waits for the dialog to close
    std::string folder = "/old/", name = "Profile";
    std::vector<std::string> ran;  // each command with the folder and name it met
    std::vector<std::string> log;
    int saves = 0;
    RemoteQueue queue{[this] {
        RemoteQueue::Links l;
        l.runCommand = [this](uint32_t id) { ran.push_back(std::to_string(id) + " " + folder + name); };
        l.field = [this](RemoteQueue::Kind k) -> std::string& {
            return k == RemoteQueue::Kind::DataFolder ? folder : name;
        };
        l.inLoop = [this] { return inLoop; };
        l.afterLoops = [this](std::function<void()> fn) {
            if (inLoop)
                held.push_back(std::move(fn));
            else
                fn();
        };
        l.log = [this](const std::string& text) { log.push_back(text); };
        return l;
    }()};

    void SetUp() override { queue.onSetUpChanged = [this] { ++saves; }; }
    std::optional<std::string> Name(const std::string& n) {
        return queue.PushValue(RemoteQueue::Kind::BaseName, n, &ApplyRemoteBaseName);
    }
    void CloseDialog() {
        inLoop = false;
        for (auto& fn : std::exchange(held, {})) fn();
    }
    // Every pass the queue asked for has run.
    void Settle() {
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    }
};

TEST_F(RemoteQueueAlone, ValuesBetweenCommandsWaitAsOneAndABurstSavesOnce) {
    inLoop = true;
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(Name("a" + std::to_string(i)), "a" + std::to_string(i));
    EXPECT_EQ(queue.Size(), 1u);
    EXPECT_TRUE(queue.PushCommand(1));
    EXPECT_EQ(Name("b"), "b");
    EXPECT_EQ(Name("c/d"), "b");  // refused: the reply names the value that will be set
    EXPECT_TRUE(queue.PushCommand(2));
    EXPECT_EQ(queue.Size(), 4u);
    ASSERT_TRUE(PumpUntil([&] { return !held.empty(); }, 10000));
    EXPECT_TRUE(ran.empty());  // behind the dialog
    CloseDialog();
    ASSERT_TRUE(PumpUntil([&] { return queue.Size() == 0 && saves == 1; }, 10000));
    Settle();
    EXPECT_EQ(ran, (std::vector<std::string>{"1 /old/a999", "2 /old/b"}));
    EXPECT_EQ(saves, 1);

    // Set at once when nothing waits: three in a row are saved once.
    EXPECT_EQ(Name("x"), "x");
    EXPECT_EQ(name, "x");
    Name("y");
    Name("z");
    ASSERT_TRUE(PumpUntil([&] { return saves == 2; }, 10000));
    Settle();
    EXPECT_EQ(saves, 2);
}

TEST_F(RemoteQueueAlone, BeyondTheBoundNothingIsTakenAndADropLogsEachStep) {
    inLoop = true;
    for (size_t i = 0; i < RemoteQueue::kMaxSteps; ++i) ASSERT_TRUE(queue.PushCommand(1));
    EXPECT_FALSE(queue.PushCommand(2));
    EXPECT_EQ(Name("late"), std::nullopt);
    EXPECT_EQ(name, "Profile");
    EXPECT_EQ(queue.Size(), RemoteQueue::kMaxSteps);
    queue.Drop("going down");
    EXPECT_EQ(queue.Size(), 0u);
    EXPECT_EQ(log.size(), RemoteQueue::kMaxSteps);
    CloseDialog();
    Settle();
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(saves, 0);
}

}  // namespace
}  // namespace gpr
