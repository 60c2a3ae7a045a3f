#include <gtest/gtest.h>

#include <memory>

#include "shell/command_router.h"

using namespace gpr;

namespace {
// view -> document -> child frame -> main frame -> application; document and view may be absent.
struct Chain {
    std::unique_ptr<CommandTarget> view, doc;
    CommandTarget child, frame, app;
    CommandRouter router{[this] {
        return std::vector<CommandTarget*>{view.get(), doc.get(), &child, &frame, &app};
    }};
};
constexpr uint32_t kCmd = 40000;
}  // namespace

TEST(CommandRouter, FirstRuleDecidesAndFirstHandlerRuns) {
    Chain c;
    std::vector<std::string> ran;
    c.app.OnCommand(kCmd, [&](uint32_t) { ran.push_back("app"); });
    c.app.OnUpdate(kCmd, [](CmdUI& ui) { ui.Enable(false); });
    EXPECT_FALSE(c.router.Query(kCmd).Enabled());
    EXPECT_FALSE(c.router.Dispatch(kCmd));
    EXPECT_TRUE(ran.empty());

    // A document with its own rule and handler comes first in the chain.
    c.doc = std::make_unique<CommandTarget>();
    c.doc->OnUpdate(kCmd, [](CmdUI& ui) { ui.SetCheck(true); });
    c.doc->OnCommand(kCmd, [&](uint32_t) { ran.push_back("doc"); });
    const CmdUI ui = c.router.Query(kCmd);
    EXPECT_TRUE(ui.Enabled());
    EXPECT_TRUE(ui.Checkable() && ui.Checked());
    EXPECT_TRUE(c.router.Dispatch(kCmd));
    EXPECT_EQ(ran, std::vector<std::string>{"doc"});

    // A rule in the document and a handler only in the application: the rule decides, the app runs.
    c.doc->RemoveCommand(kCmd);
    EXPECT_TRUE(c.router.Dispatch(kCmd));
    EXPECT_EQ(ran.back(), "app");
}

TEST(CommandRouter, WithoutRuleTheHandlerDecides) {
    Chain c;
    EXPECT_FALSE(c.router.Query(kCmd).Enabled());  // neither: shown disabled
    EXPECT_FALSE(c.router.Query(kCmd).FromRule());
    EXPECT_FALSE(c.router.Dispatch(kCmd));
    int n = 0;
    c.frame.OnCommand(kCmd, [&](uint32_t) { ++n; });
    EXPECT_TRUE(c.router.Query(kCmd).Enabled());
    EXPECT_TRUE(c.router.Dispatch(kCmd));
    EXPECT_EQ(n, 1);
    // An enabling rule without any handler: enabled, but dispatch runs nothing.
    c.frame.RemoveCommand(kCmd);
    c.app.OnUpdate(kCmd, [](CmdUI& ui) { ui.Enable(true); });
    EXPECT_TRUE(c.router.Query(kCmd).Enabled());
    EXPECT_FALSE(c.router.Dispatch(kCmd));
    EXPECT_EQ(n, 1);
}

TEST(CommandRouter, RemovedItemStillRunsAndRangesWork) {
    Chain c;
    int n = 0;
    uint32_t last = 0;
    c.app.OnCommand(kCmd, [&](uint32_t) { ++n; });
    c.frame.OnUpdate(kCmd, [](CmdUI& ui) { ui.Remove(); });
    EXPECT_TRUE(c.router.Query(kCmd).Removed());
    EXPECT_TRUE(c.router.Dispatch(kCmd));
    EXPECT_EQ(n, 1);

    c.app.OnCommandRange(kCmd + 10, kCmd + 13, [&](uint32_t id) { last = id; });
    EXPECT_TRUE(c.router.Dispatch(kCmd + 12));
    EXPECT_EQ(last, kCmd + 12);
    EXPECT_FALSE(c.router.Dispatch(kCmd + 14));
}

TEST(CommandRouter, HandlerMayDestroyItsOwnTarget) {
    Chain c;
    c.doc = std::make_unique<CommandTarget>();
    bool ran = false;
    c.doc->OnCommand(kCmd, [&](uint32_t) {
        c.doc.reset();  // closing the document from its own command
        ran = true;
    });
    EXPECT_TRUE(c.router.Dispatch(kCmd));
    EXPECT_TRUE(ran);
    EXPECT_FALSE(c.router.Dispatch(kCmd));
}

TEST(CommandRouter, ReplacingAHandlerKeepsOne) {
    Chain c;
    int a = 0, b = 0;
    c.app.OnCommand(kCmd, [&](uint32_t) { ++a; });
    c.app.OnCommand(kCmd, [&](uint32_t) { ++b; });
    c.router.Dispatch(kCmd);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
}
