#include "news/news_files.h"

#include "core/save_settings.h"
#include "core/settings.h"
#include "news/news_engine.h"

void openGroupDatabase(NewsEngine &engine)
{
    if (!groupFilePath.empty())
        engine.groups.loadGroupFile(groupFilePath);
    saveGroupDatabase = [&engine] { saveGroupDatabaseOf(engine); };
}

void saveGroupDatabaseOf(NewsEngine &engine)
{
    // The save path is always the mail directory's, so a NEWS.INI found only beside the program
    // moves there on the first save.
    if (engine.groups.groupsModified && !groupSavePath.empty())
        engine.groups.saveGroupFile(groupSavePath);
}

std::string groupListPath() { return settings.mailDirectory + "NEWS.GRP"; }
