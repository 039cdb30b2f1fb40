// news_harness DRIVER -group=NAME [-myip=A] [-netmask=M] [-mygateway=G] [-KEY=VALUE]
// The news engine of the program over the stack on a frame driver, without windows: the
// connection of the start ("greeting TEXT"), a scan of the group ("scanned COUNT", then "item
// NUMBER SUBJECT" per article), the first article loaded ("article LINES", then "line TEXT" per
// display line), QUIT. Other -KEY=VALUE arguments are settings lines (-nntp-host=HOST). Exit 1
// when a step fails, with the reason on stderr.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/settings.h"
#include "net/hooks.h"
#include "net/network_start.h"
#include "news/article_retrieval.h"
#include "news/group_scan.h"
#include "news/news_engine.h"
#include "news/nntp_session.h"

#include "harness_options.h"

namespace {

int fail(const char *what, const std::string &detail)
{
    std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
    networkStop();
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    std::string myip = "bootp", group;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a.rfind("-myip=", 0) == 0)
            myip = a.substr(6);
        else if (a.rfind("-group=", 0) == 0)
            group = a.substr(7);
        else if (!applyCommonArgument(argv[i]))
            return 2;
    }
    logToStderr();
    networkUp = networkStart(myip);
    if (!networkUp)
        return fail("network", "No packet driver loaded");

    NewsEngine &engine = newsEngine();
    PString text;
    if (!connectNntp(engine, text))
        return fail("connect", text);
    std::printf("greeting %s\n", text.c_str());

    selectGroupNamed(engine, group);
    scanGroup(engine);
    const int items = engine.articleItems.count();
    std::printf("scanned %d\n", items);
    for (int i = 0; i < items; ++i)
        std::printf("item %d %s\n", itemNumberAt(engine, i), std::string(engine.articleItems.at(i).subject()).c_str());
    if (items > 0) {
        loadArticle(engine, itemNumberAt(engine, 0), ArticleView{});
        std::printf("article %d\n", engine.article.lines.count());
        for (int i = 0; i < engine.article.lines.count(); ++i)
            std::printf("line %s\n", engine.article.lines.at(i).text.c_str());
    }
    quitNntp(engine, text);
    std::fflush(stdout);
    networkStop();
    return 0;
}
