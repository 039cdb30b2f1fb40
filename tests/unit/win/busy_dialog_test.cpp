// The busy dialog and the frame's status forwarding, read and pressed through the automation
// channel while the operation pumps, as a script would see them during a long operation.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QThread>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/busy.h"
#include "core/status.h"
#include "platform/win/automation.h"
#include "platform/win/base/activity_wait.h"
#include "platform/win/base/tick_count.h"
#include "platform/win/event_loop.h"
#include "platform/win/window.h"
#include "resources/command_ids.h"
#include "resources/resources.h"
#include "ui/busy_dialog.h"
#include "ui/frame_window.h"
#include "ui/news_window.h"
#include "ui/mail_window.h"
#include "channel_client.h"
#include "qt_environment.h"

namespace {

// Hands every event of the objects it filters to a function, and lets it pass.
class EventRecorder : public QObject {
public:
    explicit EventRecorder(std::function<void(QObject *, QEvent *)> seen) : seen(std::move(seen)) {}
    bool eventFilter(QObject *o, QEvent *e) override
    {
        seen(o, e);
        return false;
    }

private:
    std::function<void(QObject *, QEvent *)> seen;
};

class BusyThroughChannel : public ::testing::Test {
protected:
    static void SetUpTestSuite() { path = QtEnvironment::channelPath(); }

    void SetUp() override
    {
        frame = new FrameWindow;
        frame->show(SW_SHOWNORMAL);
        frame->newsWindow->show(SW_SHOWNORMAL);
        frame->mailWindow->show(SW_SHOWNORMAL);
    }
    void TearDown() override { delete frame; }

    void pumpWhile(const std::function<void(Client &)> &script) { pumpWhileScript(path, script); }

    static inline std::string path;
    FrameWindow *frame = nullptr;
};

TEST_F(BusyThroughChannel, AbortableDialogShowsStatusAndTakesCancel)
{
    showBusy("Scanning group", true);
    showStatus("Scanning alt.test");
    EXPECT_FALSE(frame->isEnabled());
    QJsonObject windows, busy, news, mail, refused, pressed, shot;
    // NORVANE_SCREENSHOTS keeps the picture for a look at it.
    const char *dir = std::getenv("NORVANE_SCREENSHOTS");
    std::string png = (dir ? std::string(dir) : path) + "/busy-abort.png";
    if (!dir)
        png = path + "-busy.png";
    pumpWhile([&](Client &c) {
        windows = c.request({{"op", "windows"}});
        shot = c.request({{"op", "screenshot"}, {"window", "Scanning group"}, {"path", QString::fromStdString(png)}});
        busy = c.request({{"op", "dump"}, {"window", "Scanning group"}});
        news = c.request({{"op", "dump"}, {"window", "News"}});
        mail = c.request({{"op", "dump"}, {"window", "Mail"}});
        refused = c.request({{"op", "command"}, {"id", cmSaveSettings}});
        pressed = c.request({{"op", "press"}, {"button", "Cancel"}});
    });
    bool listed = false;
    for (const QJsonValue &w : windows.value("windows").toArray())
        if (w.toObject().value("kind").toString() == "busy" && w.toObject().value("title").toString() == "Scanning group")
            listed = true;
    EXPECT_TRUE(listed);
    EXPECT_TRUE(shot.value("ok").toBool());
    EXPECT_TRUE(QImage(QString::fromStdString(png)).width() > 100);
    if (!dir)
        ::unlink(png.c_str());
    EXPECT_EQ(busy.value("kind").toString(), "busy");
    EXPECT_EQ(controlById(busy, 200).value("text").toString(), "Scanning alt.test");
    EXPECT_FALSE(controlById(busy, 200).value("enabled").toBool());
    EXPECT_EQ(controlById(busy, 2).value("text").toString(), "Cancel");
    EXPECT_EQ(news.value("status").toString(), "Scanning alt.test");
    EXPECT_EQ(mail.value("status").toString(), "Scanning alt.test");
    // The frame is disabled while the dialog shows: its commands are refused.
    EXPECT_FALSE(refused.value("ok").toBool());
    EXPECT_TRUE(pressed.value("ok").toBool()) << pressed.value("error").toString().toStdString();
    // Cancel only raises the flag; the dialog stays until the operation ends.
    EXPECT_TRUE(abortRequested);
    EXPECT_NE(busyDialog(), nullptr);
    hideBusy();
    EXPECT_EQ(busyDialog(), nullptr);
    EXPECT_TRUE(frame->isEnabled());
    showStatus("");
    EXPECT_EQ(frame->newsWindow->statusText(), "");
}

TEST_F(BusyThroughChannel, PlainDialogHasNoCancelAndKeepsItsCaption)
{
    showBusy("Connecting", false);
    EXPECT_FALSE(abortRequested);
    // A second showBusy keeps the open dialog and its caption, and the frame still ends enabled.
    showBusy("Loading article", false);
    setBusyCaption("Reconnecting");
    QJsonObject busy, pressCancel, escape;
    showStatus("Connecting to news.example");
    pumpWhile([&](Client &c) {
        if (const char *dir = std::getenv("NORVANE_SCREENSHOTS"))
            c.request({{"op", "screenshot"}, {"window", "Reconnecting"}, {"path", QString(dir) + "/busy.png"}});
        busy = c.request({{"op", "dump"}, {"window", "Reconnecting"}});
        pressCancel = c.request({{"op", "press"}, {"button", "Cancel"}});
        escape = c.request({{"op", "key"}, {"window", "Reconnecting"}, {"key", "Escape"}});
    });
    EXPECT_EQ(busy.value("kind").toString(), "busy");
    EXPECT_TRUE(controlById(busy, 2).isEmpty());
    EXPECT_FALSE(pressCancel.value("ok").toBool());
    EXPECT_TRUE(escape.value("ok").toBool()) << escape.value("error").toString().toStdString();
    // Escape must not close the dialog of a running operation nor raise the flag.
    EXPECT_NE(busyDialog(), nullptr);
    EXPECT_FALSE(abortRequested);
    hideBusy();
    EXPECT_TRUE(frame->isEnabled());
}

// The quiet busy state of a short operation: input to the frame is held from the start, but the
// dialog and the grayed frame come only once the operation has run for the delay on the tick
// clock; an operation over before that never shows them.
TEST_F(BusyThroughChannel, QuietBusyHoldsInputAndShowsTheDialogOnlyAfterTheDelay)
{
    uint32_t now = 5000;
    setTickSource([&now] { return now; });
    QPushButton *next = nullptr;
    for (QPushButton *b : frame->newsWindow->buttons())
        if (b->text() == ">>")
            next = b;
    ASSERT_NE(next, nullptr);
    int clicks = 0;
    QObject::connect(next, &QPushButton::clicked, next, [&clicks] { ++clicks; });
    auto press = [next] {
        const QPointF at(next->rect().center());
        for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent e(t, at, next->mapToGlobal(at), Qt::LeftButton,
                          t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(next, &e);
        }
    };

    abortRequested = true;
    showBusyAfterDelay("Loading article");
    EXPECT_FALSE(abortRequested) << "a busy state starts without a Cancel";
    QJsonObject before, clickRefused, commandRefused;
    pumpWhile([&](Client &c) {
        before = c.request({{"op", "windows"}});
        clickRefused = c.request({{"op", "click"}, {"window", "News"}, {"control", nextButtonId}});
        commandRefused = c.request({{"op", "command"}, {"id", cmSaveSettings}});
    });
    for (const QJsonValue &w : before.value("windows").toArray())
        EXPECT_NE(w.toObject().value("kind").toString(), "busy");
    EXPECT_TRUE(frame->isEnabled());
    EXPECT_FALSE(clickRefused.value("ok").toBool());
    EXPECT_FALSE(commandRefused.value("ok").toBool());
    press();
    EXPECT_EQ(clicks, 0) << "input to the frame is held";

    now += busyDelayMs - 1;
    for (int i = 0; i < 20; ++i) {
        QThread::msleep(5);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(busyDialog(), nullptr);
    now += 1;
    // The service's timer looks at the clock now and then: pump until it has.
    for (int i = 0; i < 400 && !busyDialog(); ++i) {
        QThread::msleep(5);
        QCoreApplication::processEvents();
    }
    ASSERT_NE(busyDialog(), nullptr);
    EXPECT_EQ(busyDialog()->title(), "Loading article");
    EXPECT_FALSE(frame->isEnabled());
    hideBusy();
    EXPECT_EQ(busyDialog(), nullptr);
    EXPECT_TRUE(frame->isEnabled());
    press();
    EXPECT_EQ(clicks, 1) << "input flows again after hideBusy";

    // Over before the delay: neither the dialog nor a grayed frame ever shows, and nothing stays
    // held.
    showBusyAfterDelay("Loading article");
    hideBusy();
    now += 10 * busyDelayMs;
    for (int i = 0; i < 20; ++i) {
        QThread::msleep(5);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(busyDialog(), nullptr);
    EXPECT_TRUE(frame->isEnabled());
    press();
    EXPECT_EQ(clicks, 2);
    setTickSource({});
}

// The quiet start of a busy state holds the frame's repaints too: a status text set and replaced
// in its waits is never painted, the last one is painted once it ends, and the dialog's showing
// after the delay lets the frame paint again.
TEST_F(BusyThroughChannel, QuietBusyPaintsOnlyWhatIsThereWhenItEnds)
{
    uint32_t now = 5000;
    setTickSource([&now] { return now; });
    QLabel *status = nullptr;
    for (QLabel *l : frame->newsWindow->widget()->findChildren<QLabel *>())
        if (controlRole(l) == "status")
            status = l;
    ASSERT_NE(status, nullptr);
    std::vector<std::string> painted;
    EventRecorder recorder([&](QObject *o, QEvent *e) {
        if (o == status && e->type() == QEvent::Paint)
            painted.push_back(status->text().toStdString());
    });
    status->installEventFilter(&recorder);
    auto pump = [] {
        for (int i = 0; i < 20; ++i) {
            QThread::msleep(2);
            QCoreApplication::processEvents();
        }
    };
    pump();
    painted.clear();

    showBusyAfterDelay("Loading article");
    showStatus("Reading");
    pump();
    showStatus("");
    pump();
    EXPECT_TRUE(painted.empty()) << painted.front();
    showStatus("Subject line");
    hideBusy();
    pump();
    EXPECT_EQ(painted, std::vector<std::string>{"Subject line"});

    painted.clear();
    showBusyAfterDelay("Loading article");
    showStatus("Reading");
    pump();
    EXPECT_TRUE(painted.empty());
    now += busyDelayMs;
    for (int i = 0; i < 400 && !busyDialog(); ++i) {
        QThread::msleep(5);
        QCoreApplication::processEvents();
    }
    ASSERT_NE(busyDialog(), nullptr);
    showStatus("Reading 120");
    pump();
    ASSERT_FALSE(painted.empty()) << "the frame paints again once the dialog shows";
    EXPECT_EQ(painted.back(), "Reading 120");
    hideBusy();
    status->removeEventFilter(&recorder);
    setTickSource({});
}

TEST_F(BusyThroughChannel, DisableFrameAloneIsUndoneByHideBusy)
{
    disableFrame();
    EXPECT_FALSE(frame->isEnabled());
    EXPECT_EQ(busyDialog(), nullptr);
    hideBusy();
    EXPECT_TRUE(frame->isEnabled());
    // A frame that was disabled before stays disabled.
    frame->enable(false);
    showBusy("Fetching mail", false);
    hideBusy();
    EXPECT_FALSE(frame->isEnabled());
    frame->enable(true);
}

TEST_F(BusyThroughChannel, ErrorHookShowsAWarningBoxUnlessEmpty)
{
    showError("");
    QJsonObject state, box, pressed;
    showStatus("before");
    std::atomic<bool> started{false};
    std::thread t([&] {
        Client c(path);
        state = c.request({{"op", "wait_idle"}, {"timeout_ms", 20000}});
        box = c.request({{"op", "messagebox"}});
        pressed = c.request({{"op", "press"}, {"button", "OK"}});
        started = true;
    });
    showError("No packet driver loaded");
    t.join();
    EXPECT_TRUE(started);
    EXPECT_EQ(state.value("state").toString(), "modal");
    EXPECT_EQ(box.value("text").toString(), "No packet driver loaded");
    EXPECT_EQ(box.value("caption").toString(), "Norvane Error");
    EXPECT_EQ(box.value("icon").toString(), "warning");
    EXPECT_TRUE(pressed.value("ok").toBool());
    // The error box does not touch the status lines.
    EXPECT_EQ(frame->newsWindow->statusText(), "before");
}

} // namespace
