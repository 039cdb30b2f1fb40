#pragma once
// A blocking client of the automation channel for the window tests, and a helper that pumps the
// GUI thread (as an operation's network wait does) while a script talks to the program.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <atomic>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "platform/win/base/activity_wait.h"
#include "platform/win/base/tick_count.h"
#include "platform/win/event_loop.h"

class Client {
public:
    explicit Client(const std::string &path)
    {
        for (int i = 0; i < 200 && fd < 0; ++i) {
            int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un a{};
            a.sun_family = AF_UNIX;
            std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
            if (::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0)
                fd = s;
            else {
                ::close(s);
                ::usleep(10000);
            }
        }
    }
    ~Client()
    {
        if (fd >= 0)
            ::close(fd);
    }
    QJsonObject request(const QJsonObject &req)
    {
        QByteArray line = QJsonDocument(req).toJson(QJsonDocument::Compact) + "\n";
        if (fd < 0 || ::write(fd, line.constData(), line.size()) != line.size())
            return {{"ok", false}, {"error", "write"}};
        while (!buffer.contains('\n')) {
            char chunk[4096];
            ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n <= 0)
                return {{"ok", false}, {"error", "read"}};
            buffer.append(chunk, n);
        }
        int nl = buffer.indexOf('\n');
        QJsonObject answer = QJsonDocument::fromJson(buffer.left(nl)).object();
        buffer.remove(0, nl + 1);
        return answer;
    }

private:
    int fd = -1;
    QByteArray buffer;
};


inline QJsonObject controlById(const QJsonObject &dump, int id)
{
    for (const QJsonValue &c : dump.value("controls").toArray())
        if (c.toObject().value("id").toInt() == id)
            return c.toObject();
    return {};
}

// Runs the script on a client thread until it has finished, pumping this thread meanwhile.
inline void pumpWhileScript(const std::string &path, const std::function<void(Client &)> &script)
{
    std::atomic<bool> done{false};
    std::thread t([&] {
        Client c(path);
        script(c);
        done = true;
    });
    for (int i = 0; i < 3000 && !done; ++i) {
        waitForActivity(getTickCount() + 10);
        pumpMessages();
    }
    t.join();
    ASSERT_TRUE(done);
}
