// The event pump, posted and registered messages, and message boxes.

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "platform/win/base/activity_wait.h"
#include "platform/win/base/collection.h"
#include "platform/win/base/tick_count.h"
#include "platform/win/event_loop.h"
#include "platform/win/message_box.h"
#include "platform/win/window.h"
#include "qt_environment.h"
#include "tests/fakes/thread_sleep.h"

namespace {

// Exercises the message pump, the waking of the loop from other threads and from a watched
// descriptor, and message boxes. A window that logs what it is sent shows the order of delivery,
// and waits for other threads have a limit, so a lost wake-up fails instead of hanging. Message
// boxes block their caller, so a hook run at their start inspects and answers them. The last test
// ends its process and therefore runs in a child.
class RecordingWindow : public Window {
public:
    RecordingWindow()
    {
        initPostedMessages();
        attach(new QWidget);
    }
    WindowKind kind() const override { return WindowKind::dialog; }
    // Returns true for the three messages it knows and false for the rest.
    bool message(unsigned msg, uintptr_t wParam, intptr_t) override
    {
        if (msg == WM_USER + 1) {
            // A handler that pumps while the pump is already running: the nested call must
            // return at once and leave the next message queued.
            seen.push_back("A start");
            nestedSawPumping = pumping();
            // Posted before the nested pump, so there is something a nesting pump would deliver:
            // "B" would then appear between "A start" and "A end".
            postMessage(handle(), WM_USER + 2);
            pumpMessages();
            seen.push_back("A end");
            return true;
        }
        if (msg == WM_USER + 2) {
            seen.push_back("B");
            return true;
        }
        if (msg == WM_USER + 3) {
            fromThread = static_cast<int>(wParam);
            return true;
        }
        return false;
    }
    std::vector<std::string> seen;
    bool nestedSawPumping = false;
    int fromThread = 0;
};

TEST(EventPump, NeverNests)
{
    RecordingWindow w;
    EXPECT_FALSE(pumping());
    postMessage(w.handle(), WM_USER + 1);
    pumpMessages();
    EXPECT_TRUE(w.nestedSawPumping);
    EXPECT_EQ(w.seen, (std::vector<std::string>{"A start", "A end"}));
    EXPECT_FALSE(pumping());
    // B was posted while the first pump was running and is still queued after it; it takes a
    // second call to deliver it.
    EXPECT_EQ(postedMessagesPending(), 1);
    pumpMessages();
    EXPECT_EQ(w.seen, (std::vector<std::string>{"A start", "A end", "B"}));
    EXPECT_EQ(postedMessagesPending(), 0);
    // With nothing queued it returns rather than waits.
    pumpMessages();
}

TEST(EventPump, MessagesToADestroyedWindowAreDropped)
{
    auto *w = new RecordingWindow;
    // Taken while the window exists, since the checks after the delete need the handle and can no
    // longer ask the object.
    WindowHandle h = w->handle();
    postMessage(h, WM_USER + 2);
    delete w;
    pumpMessages();
    EXPECT_EQ(Window::fromHandle(h), nullptr);
    // The count shows that the message really left the queue and was not merely skipped.
    EXPECT_EQ(postedMessagesPending(), 0);
}

TEST(EventPump, PostFromAnotherThreadWakesTheLoop)
{
    RecordingWindow w;
    WindowHandle h = w.handle();
    std::thread driver([h] { postMessage(h, WM_USER + 3, 42); });
    // Joining first means that the message is already posted when the loop starts. Delivery
    // happens in pumpMessages on this thread, so fromThread can be a plain int.
    driver.join();
    // Bounded: a lost post would fail here rather than hang.
    for (int i = 0; i < 500 && w.fromThread == 0; ++i) {
        // Each round waits about 10 ms at most, so 500 rounds give up after roughly five seconds.
        waitForActivity(getTickCount() + 10);
        pumpMessages();
    }
    EXPECT_EQ(w.fromThread, 42);

    // A message for the application itself, as a frame driver's receiver posts its wake-up.
    unsigned netEvent = registerWindowMessage("norvane_netevent");
    // Zero can stand for "nothing yet" because registered message numbers start at 0xC000.
    std::atomic<unsigned> got{0};
    setThreadMessageHandler([&](unsigned msg, uintptr_t, intptr_t) { got = msg; });
    std::thread receiverThread([netEvent] { postThreadMessage(netEvent); });
    receiverThread.join();
    for (int i = 0; i < 500 && got == 0; ++i) {
        waitForActivity(getTickCount() + 10);
        pumpMessages();
    }
    // The handler refers to the local got, so it is removed before that goes out of scope.
    setThreadMessageHandler(nullptr);
    EXPECT_EQ(got, netEvent);
}

TEST(EventPump, FrameDeviceIsReadByTheLoopWhileItSleeps)
{
    watchDevicesInLoop(true);
    int sv[2];
    // SOCK_SEQPACKET keeps each write a separate record, so one read is one frame. SOCK_NONBLOCK
    // lets the service's read loop end once the socket is empty, where a blocking read would hold
    // up the GUI thread.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, sv), 0);
    QEventLoop loop;
    struct Device {
        int fd;
        QEventLoop *loop;
        int frames = 0;
    } device{sv[0], &loop};
    // The service runs on the loop's thread, as the frame driver's receiver does.
    watchDevice(sv[0], [](void *context) {
        auto *d = static_cast<Device *>(context);
        char frame[64];
        while (::read(d->fd, frame, sizeof frame) > 0)
            ++d->frames;
        // Ends loop.exec below, so the test goes on as soon as the frame has been read.
        d->loop->quit();
    }, &device);
    // Read here because inside the peer thread gettid would give the peer's own id.
    const pid_t gui = gettid();
    std::thread peer([&] {
        // Holds the write back until the GUI thread sleeps, so the frame has to wake the loop and
        // cannot simply be found waiting.
        awaitThreadAsleep(gui);
        ASSERT_EQ(::write(sv[1], "frame", 5), 5);
    });
    // Bounded: a device the loop does not watch fails here rather than hang.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    peer.join();
    EXPECT_EQ(device.frames, 1);
    // Stops watching before the descriptor is closed, since the system may give a closed number to
    // another file.
    unwatchDevice(sv[0]);
    watchDevicesInLoop(false);
    ::close(sv[0]);
    ::close(sv[1]);
}

TEST(EventPump, RegisteredMessagesArePerName)
{
    unsigned a = registerWindowMessage("norvane_netevent");
    unsigned b = registerWindowMessage("norvane_other");
    EXPECT_EQ(registerWindowMessage("norvane_netevent"), a);
    EXPECT_NE(a, b);
    // This range keeps registered messages apart from the WM_USER + n numbers a window uses for
    // itself.
    EXPECT_GE(a, 0xC000u);
    EXPECT_GE(b, 0xC000u);
}

// One message box and its answer. Closing without a button returns IDCANCEL where there is a
// Cancel button and IDOK where OK is the only one; the table closes no box that has neither.
struct BoxCase {
    unsigned flags;
    std::vector<std::string> buttons;
    std::string icon;
    std::string press;  // empty: close the box as its system menu would
    int result;
};

TEST(MessageBox, ButtonsIconsAndResults)
{
    const BoxCase cases[] = {
        {MB_OK, {"OK"}, "none", "OK", IDOK},
        {MB_OK | MB_ICONEXCLAMATION, {"OK"}, "warning", "", IDOK},
        {MB_OKCANCEL | MB_ICONHAND, {"OK", "Cancel"}, "error", "Cancel", IDCANCEL},
        {MB_OKCANCEL, {"OK", "Cancel"}, "none", "", IDCANCEL},
        {MB_YESNOCANCEL | MB_ICONQUESTION, {"Yes", "No", "Cancel"}, "question", "No", IDNO},
        {MB_YESNOCANCEL, {"Yes", "No", "Cancel"}, "none", "", IDCANCEL},
        {MB_YESNO | MB_DEFBUTTON2, {"Yes", "No"}, "none", "Yes", IDYES},
        {MB_ABORTRETRYIGNORE, {"Abort", "Retry", "Ignore"}, "none", "Ignore", IDIGNORE},
        {MB_RETRYCANCEL | MB_ICONASTERISK, {"Retry", "Cancel"}, "information", "Retry", IDRETRY},
    };
    auto previousHook = currentModalStartHook();
    for (const BoxCase &c : cases) {
        OpenMessageBox seen;
        bool pressed = false;
        // Runs while messageBox below is blocked, the only time the box can be inspected and
        // pressed. What the later checks need is copied into seen.
        setModalStartHook([&] {
            ASSERT_FALSE(openMessageBoxes().empty());
            seen = openMessageBoxes().back();
            if (c.press.empty()) {
                seen.box->close();
            } else if (QWidget *b = messageBoxButton(c.press)) {
                static_cast<QAbstractButton *>(b)->click();
                pressed = true;
            }
        });
        int result = messageBox(nullptr, "Line one\rLine two", "Caption", c.flags);
        setModalStartHook(previousHook);
        EXPECT_EQ(result, c.result) << c.flags;
        EXPECT_EQ(seen.buttons, c.buttons) << c.flags;
        EXPECT_EQ(seen.icon, c.icon) << c.flags;
        EXPECT_EQ(seen.caption, "Caption");
        // The carriage return in the text passed in arrives in the box as a line feed.
        EXPECT_EQ(seen.text, "Line one\nLine two");
        EXPECT_EQ(pressed, !c.press.empty());
        // A box that has been answered must also leave the list of open ones.
        EXPECT_TRUE(openMessageBoxes().empty());
    }
}

TEST(CollectionDeathTest, OutOfRangeShowsTheBoxThenStops212)
{
    // In this style the child process runs the test program afresh up to this test, instead of
    // carrying on from a fork of a process that may have several threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            installFatalHandler();
            setModalStartHook([] {
                const OpenMessageBox &b = openMessageBoxes().back();
                // The parent can compare only the child's stderr and exit code, so the box's
                // contents are printed there. The bars and brackets are escaped in the expected
                // text because it is a regular expression.
                std::fprintf(stderr, "box %s|%s|%s\n", b.caption.c_str(), b.text.c_str(), b.icon.c_str());
                // Pressing OK lets the blocked box return, after which the process is expected to
                // exit with 212.
                static_cast<QAbstractButton *>(messageBoxButton("OK"))->click();
            });
            Collection<int> c;
            c.insert(1);
            (void)c.at(7);
        },
        ::testing::ExitedWithCode(212), "box Norvane\\|Collection out of range \\(7\\) - Please report\\|error");
}

} // namespace
