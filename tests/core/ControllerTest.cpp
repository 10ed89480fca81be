/*
 * Checks how Controller routes a message: a command registered under its name handles it,
 * otherwise the views that listed the name receive it in the order they registered. The test
 * commands and views append a line to g_executed, so comparing one vector shows both who ran and
 * in what order. Message and BodyAs are checked apart from the controller, for their text form and
 * for typed access to the body.
 */
#include "core/Controller.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using hall::Controller;
using hall::IMessage;
using hall::Message;

// Global because the controller is given a command type and not an object, so a test has no
// command instance to ask afterwards.
std::vector<std::string> g_executed;

class RecordingCommand : public hall::ICommand {
public:
    void Execute(IMessage& message) override { g_executed.push_back("cmd:" + message.Name()); }
};

class OtherCommand : public hall::ICommand {
public:
    void Execute(IMessage& message) override { g_executed.push_back("other:" + message.Name()); }
};

class RecordingView : public hall::IView {
public:
    explicit RecordingView(std::string id) : m_id(std::move(id)) {}
    void OnMessage(IMessage& message) override { g_executed.push_back(m_id + ":" + message.Name()); }

private:
    std::string m_id;
};

class ControllerTest : public testing::Test {
protected:
    void SetUp() override { g_executed.clear(); }
    void Send(const std::string& name) {
        // The message lives only in this stack frame. Dispatch has to be finished when
        // ExecuteCommand returns, and the tests rely on that by checking g_executed right away.
        Message m(name);
        controller.ExecuteCommand(m);
    }
    Controller controller;
};

TEST_F(ControllerTest, CommandWinsOverViewsAndViewsGetTheRestInRegistrationOrder) {
    RecordingView a("a"), b("b");
    controller.RegisterViewCommand(&a, {"Both", "ViewOnly"});
    controller.RegisterViewCommand(&b, {"ViewOnly"});
    controller.RegisterCommand("Both", hall::CommandType<RecordingCommand>());
    Send("Both");
    Send("ViewOnly");
    // No command and no view knows this name, so the message is dropped without an event or an
    // exception.
    Send("Nobody");
    EXPECT_EQ(g_executed, (std::vector<std::string>{"cmd:Both", "a:ViewOnly", "b:ViewOnly"}));
}

TEST_F(ControllerTest, SecondRegistrationReplacesAndRemovalForgets) {
    controller.RegisterCommand("X", hall::CommandType<RecordingCommand>());
    // A name holds one command, so this call replaces the first and a single "other:X" is
    // recorded.
    controller.RegisterCommand("X", hall::CommandType<OtherCommand>());
    Send("X");
    EXPECT_TRUE(controller.HasCommand("X"));
    controller.RemoveCommand("X");
    EXPECT_FALSE(controller.HasCommand("X"));
    Send("X");
    EXPECT_EQ(g_executed, (std::vector<std::string>{"other:X"}));
}

TEST_F(ControllerTest, ViewRegistrationMergesWithoutNewDuplicatesButKeepsFirstOnes) {
    RecordingView v("v");
    // The first list is taken as it stands, with A twice. The second is filtered against the names
    // already held, including those it has just added, so B is skipped and C goes in once: A, A,
    // B, C.
    controller.RegisterViewCommand(&v, {"A", "A", "B"});
    controller.RegisterViewCommand(&v, {"B", "C", "C"});
    EXPECT_EQ(controller.ViewNames(&v), (std::vector<std::string>{"A", "A", "B", "C"}));
    // Each name given removes one occurrence, so one of the two A entries stays.
    controller.RemoveViewCommand(&v, {"A", "C"});
    EXPECT_EQ(controller.ViewNames(&v), (std::vector<std::string>{"A", "B"}));
    controller.RemoveViewCommand(&v, {"A", "B"});
    Send("A");
    EXPECT_TRUE(g_executed.empty());
    // Still registered with an empty list: a new registration appends to it.
    controller.RegisterViewCommand(&v, {"D"});
    Send("D");
    EXPECT_EQ(g_executed, (std::vector<std::string>{"v:D"}));
}

TEST_F(ControllerTest, RemovedViewReceivesNothing) {
    RecordingView v("v");
    controller.RegisterViewCommand(&v, {"A"});
    controller.RemoveView(&v);
    Send("A");
    EXPECT_TRUE(g_executed.empty());
}

TEST_F(ControllerTest, CommandMayRegisterDuringDispatchWithoutDeadlock) {
    struct Registering : hall::ICommand {
        void Execute(IMessage&) override {
            // These calls run inside ExecuteCommand on the same thread. A controller that held a
            // non-recursive lock while executing the command would hang here.
            Controller::Instance().RegisterCommand("Late", hall::CommandType<RecordingCommand>());
            Controller::Instance().RemoveCommand("Late");
            g_executed.push_back("registered");
        }
    };
    Controller::Instance().RegisterCommand("Reg", hall::CommandType<Registering>());
    Message m("Reg");
    Controller::Instance().ExecuteCommand(m);
    // Instance() is process-wide and not renewed by the fixture, so the test takes its own command
    // out again.
    Controller::Instance().RemoveCommand("Reg");
    EXPECT_EQ(g_executed, (std::vector<std::string>{"registered"}));
}

TEST(Message, ToStringShowsNullForMissingBodyAndType) {
    EXPECT_EQ(Message("A").ToString(), "Notification Name: A\nBody:null\nType:null");
    EXPECT_EQ(Message("B", std::string("text"), std::string("t")).ToString(),
              "Notification Name: B\nBody:text\nType:t");
    EXPECT_EQ(Message("C", 12).ToString(), "Notification Name: C\nBody:12\nType:null");
}

TEST(Message, BodyAsRefusesTheWrongShape) {
    Message m("A", std::pair<int, int>(3, 1));
    // The body holds a pair, so asking for an int gives an empty optional and no conversion is
    // tried.
    EXPECT_FALSE(hall::BodyAs<int>(m).has_value());
    auto pair = hall::BodyAs<std::pair<int, int>>(m);
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->first, 3);
}

} // namespace
