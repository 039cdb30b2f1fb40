#pragma once
// The numbers of the program's commands: the items of "News_menu", the commands the keys of
// "accelerators_1" produce, and the help request without a menu item. The menu and accelerator
// tables here and the windows above them that handle the commands share these names.

// File
constexpr int cmSetup = 101;
constexpr int cmReconnect = 102;
constexpr int cmExit = 103;
constexpr int cmSaveSettings = 104;
constexpr int cmFetchMail = 105;
constexpr int cmNetworkSetup = 106;
constexpr int cmPrint = 107;
constexpr int cmPrinterSetup = 108;

// Edit: the framework's edit commands, handled by the edit controls and the viewer.
constexpr int cmEditCut = 24320;
constexpr int cmEditCopy = 24321;
constexpr int cmEditPaste = 24322;
constexpr int cmEditDelete = 24323;

// Special
constexpr int cmZapAllSubscribed = 301;
constexpr int cmFont = 302;
constexpr int cmDiscardUnsubscribed = 303;
constexpr int cmInsertFolder = 304;
constexpr int cmDeleteFolder = 305;
constexpr int cmCompressFolder = 306;

// Group
constexpr int cmReadAll = 401;
constexpr int cmUnreadAll = 402;
constexpr int cmUnread20 = 403;
constexpr int cmUnread10 = 404;
constexpr int cmSubscribe = 405;
constexpr int cmUnsubscribe = 406;
constexpr int cmCatchUp = 407;
constexpr int cmSkipAll = 408;
constexpr int cmCatchUpAll = 409;

// Article
constexpr int cmReply = 501;
constexpr int cmMail = 502;
constexpr int cmForward = 503;
constexpr int cmPost = 504;
constexpr int cmFollow = 505;
constexpr int cmCancel = 506;
constexpr int cmToggle = 507;
constexpr int cmSkip = 508;
constexpr int cmSaveToFile = 509;
constexpr int cmAppendToFile = 510;
constexpr int cmExtract = 511;
constexpr int cmDeleteArticle = 512;
constexpr int cmMoveArticle = 513;  // "Archive/Mo&ve Article to folder"
constexpr int cmBounce = 514;

// View: the three flags with check marks, then the item orders (one of them checked).
constexpr int cmFullHeaders = 601;
constexpr int cmWordWrap = 602;
constexpr int cmRot13 = 603;
constexpr int cmByDate = 604;
constexpr int cmByName = 605;
constexpr int cmBySubject = 606;
constexpr int cmBySubjectThread = 607;
constexpr int cmUnsorted = 608;

// Window: the framework's MDI commands (the child list follows from firstChildWindowId).
constexpr int cmTile = 24336;
constexpr int cmCascade = 24337;

// Help: the index, the topics by keyword, the platform help's own help, and the about box.
constexpr int cmHelpIndex = 901;
constexpr int cmHelpKeyboard = 902;
constexpr int cmHelpCommands = 903;
constexpr int cmHelpProcedures = 904;
constexpr int cmHelpUsingHelp = 905;
constexpr int cmHelpButtons = 906;  // the topic "buttons"; no menu item
constexpr int cmAbout = 999;

// What the accelerator keys produce (F1 gives cmHelpIndex); the focused window maps each one to
// the menu command or button it stands for.
constexpr int cmKeyF2 = 1001;
constexpr int cmKeyF3 = 1002;
constexpr int cmKeyF4 = 1003;
constexpr int cmKeyF5 = 1004;
constexpr int cmKeyF6 = 1005;
constexpr int cmKeyF7 = 1006;
constexpr int cmKeyF8 = 1007;
constexpr int cmKeyF9 = 1008;
constexpr int cmKeyF10 = 1009;
constexpr int cmKeyCtrlU = 1100;
constexpr int cmKeyCtrlS = 1101;
constexpr int cmKeyCtrlT = 1102;
constexpr int cmKeyCtrlP = 1103;
constexpr int cmKeyCtrlF = 1104;
constexpr int cmKeyCtrlM = 1105;
constexpr int cmKeyCtrlR = 1106;
constexpr int cmKeyCtrlD = 1107;
constexpr int cmKeyCtrlV = 1108;
constexpr int cmKeyCtrlE = 1109;
