#pragma once
// Numeric ids of everything the program asks the language library for: string-table entries,
// menus, accelerator tables, toolbar resources, cursors, dialog templates, their controls and
// the command ids the menus and toolbars carry. Every language library must answer all of
// them; the language data check walks the lists at the end of this file.

#include <array>
#include <cstdint>

namespace ids {

// String table.
enum : std::uint32_t {
    IDS_PAGE_GENERAL = 1, // settings page title
    IDS_SETTINGS_CAPTION = 9, // settings sheet caption
    IDS_ACTIVESYNC_HINT = 11, // connection hint, older systems
    IDS_DELETE_CACHE_QUESTION = 12, // followed directly by the cache folder
    IDS_CLIENT_INSTALL_HINT = 13, // phone client must be installed
    IDS_STATUS_INSTALLING = 14, // progress text while a package installs
    IDS_CAPTURE_FAILED = 15, // capture failure message
    IDS_DEVICECENTER_HINT = 16, // connection hint, newer systems
    IDS_DOC_TEMPLATE = 128, // document template description
    IDS_TITLE_PART = 133, // title text before the version
    IDS_ABOUT_CAPTION = 136, // "%1" is the product name
    IDS_ABOUT_LINE_1004 = 138,
    IDS_TOOLBAR_HELP = 139, // toolbar button 10
    IDS_ABOUT_LINE_1005 = 141,
    IDS_ABOUT_MAKER = 144, // the about box's link line
    IDS_ABOUT_MAKER_URL = 145, // the help page that link opens (a page of the help file)
    IDS_CONFIRM_TRASH = 146, // "%1" is the file's path
    IDS_FORMAT_BMP = 151, // save-format descriptions
    IDS_FORMAT_PNG = 152,
    IDS_FORMAT_GIF = 153,
    IDS_FORMAT_JPG = 154,
    IDS_FORMAT_JPEG = 155,
    IDS_BROWSE_CACHE_TITLE = 156, // folder browser title
    IDS_TOOLBAR_LIVE = 158, // toolbar button 2
    IDS_STATUS_CAPTURING = 159, // progress text while the device is asked
    IDS_TOOLBAR_SAVE = 160, // toolbar button 3
    IDS_TOOLBAR_COPY_TEXT = 161,
    IDS_TOOLBAR_CAPTURE = 162, // toolbar button 0
    IDS_STATUS_STARTING = 163, // first progress text of a capture
    IDS_RENAME_FAILED_CAPTION = 164,
    IDS_EXT_BMP = 165, // save-format extensions, each beginning with a dot
    IDS_EXT_PNG = 166,
    IDS_EXT_GIF = 167,
    IDS_EXT_JPG = 168,
    IDS_EXT_JPEG = 169,
    IDS_SAVE_AS_TITLE = 171,
    IDS_NOT_A_PICTURE = 172,
    IDS_TOOLBAR_DELETE = 175, // toolbar button 5
    IDS_TOOLBAR_FIT = 176, // toolbar button 6
    IDS_TOOLBAR_SETTINGS = 177, // toolbar button 8
    IDS_STATUS_READY = 178,
    IDS_STATUS_WAITING_CLIENT = 179,
    IDS_FIREWALL_HINT = 180,
    IDS_NO_APPMANAGER_HINT = 181,
    IDS_STATUS_INSTALLED = 182,
    IDS_GETSYNC_HEADLINE_NEW = 183,
    IDS_GETSYNC_HEADLINE_OLD = 186,
    IDS_GETSYNC_TARGET_OLD = 187, // the help page the dialog's button opens
    IDS_GETSYNC_OK_OLD = 188,
    IDS_GETSYNC_TARGET_NEW = 189, // likewise, newer systems
    IDS_GETSYNC_OK_NEW = 190,
    IDS_FOLDER_MISSING = 191, // the save dialog's folder does not exist; "%1" is the folder
    IDS_TOOLBAR_RECORD = 193, // toolbar button 3
    IDS_STATUS_RECORDING = 194, // status bar while recording: seconds, frames
    IDS_RECORDING_CUT = 195, // reason, frames kept, file
    IDS_RECORDING_NOTHING = 196, // reason
    IDS_FIRST_FRAME_SAVED = 197, // recording, the file holding its first frame
    IDS_CMD_USAGE = 400, // command line: the help's first word
    IDS_CMD_ABOUT = 401, // what the program does without options
    IDS_CMD_OPTIONS = 402, // help headings and option descriptions
    IDS_CMD_OPT_FILE = 403,
    IDS_CMD_OPT_PRINT = 404,
    IDS_CMD_OPT_PRINT_TO = 405,
    IDS_CMD_OPT_CAPTURE = 406,
    IDS_CMD_OPT_OUTPUT = 407,
    IDS_CMD_OPT_FORMAT = 408,
    IDS_CMD_OPT_COUNT = 409,
    IDS_CMD_OPT_INTERVAL = 410,
    IDS_CMD_OPT_DEVICE = 411,
    IDS_CMD_OPT_TIMEOUT = 412,
    IDS_CMD_OPT_HELP = 413,
    IDS_CMD_OPT_VERSION = 414,
    IDS_CMD_EXIT_CODES = 415,
    IDS_CMD_EXIT_OK = 416,
    IDS_CMD_EXIT_FAILED = 417,
    IDS_CMD_EXIT_USAGE = 418,
    IDS_CMD_EXIT_PRINT_FAILED = 419,
    IDS_CMD_EXIT_NO_DEVICE = 420,
    IDS_CMD_ENVIRONMENT = 421,
    IDS_CMD_ENV_DEVICE = 422,
    IDS_CMD_ENV_WAIT = 423,
    IDS_CMD_ENV_REGISTRY = 424,
    IDS_CMD_ENV_LANGUAGE = 425,
    IDS_CMD_ERR_UNKNOWN_OPTION = 430, // command-line errors; %1, %2, ... as CCommandLineMessage fills them
    IDS_CMD_ERR_NO_VALUE = 431,
    IDS_CMD_ERR_TAKES_NO_VALUE = 432,
    IDS_CMD_ERR_NUMBER = 433, // option, lowest, highest, value given
    IDS_CMD_ERR_CAPTURE_ONLY = 434,
    IDS_CMD_ERR_UNEXPECTED = 435,
    IDS_CMD_ERR_STDOUT_COUNT = 436,
    IDS_CMD_ERR_BOTH_PRINT_VERBS = 437,
    IDS_CMD_ERR_PRINT_NEEDS = 438,
    IDS_CMD_ERR_PRINT_TO_NEEDS = 439,
    IDS_CMD_ERR_SECOND_FILE = 440,
    IDS_CMD_ERR_FORMAT = 441, // format given, the formats written
    IDS_CMD_ERR_EXTENSION = 442, // file, the extensions written
    IDS_CMD_ERR_FORMAT_MISMATCH = 443, // format given, file
    IDS_CMD_ERR_DEVICE = 444,
    IDS_CMD_LOOKING = 450, // headless capture: address, seconds
    IDS_CMD_NO_DEVICE = 451, // address, seconds, one of the reasons below
    IDS_CMD_REASON_NO_LISTENER = 452,
    IDS_CMD_REASON_SILENT = 453,
    IDS_CMD_REASON_NOT_A_DEVICE = 454,
    IDS_CMD_REASON_NO_SESSION = 455, // the log file
    IDS_CMD_LINK_MISSING = 456, // the log file
    IDS_CMD_CAPTURE_FAILED = 457, // the log file
    IDS_CMD_WRITE_FAILED = 458, // the file, where the screenshot stays
    IDS_CMD_TAKING = 459, // progress: number, count
    IDS_CMD_NOT_PRINTED = 460, // /p and /pt: file, reason (one of the texts below)
    IDS_CMD_PRINTED_TO = 461, // file, PDF file
    IDS_CMD_NOT_A_PICTURE_FILE = 462,
    IDS_CMD_UNREADABLE_PICTURE = 463,
    IDS_CMD_NO_SUCH_PRINTER = 464, // the printer's name
    IDS_CMD_PRINTER_DID_NOT_START = 465,
    IDS_CMD_OPT_RECORD = 470,
    IDS_CMD_OPT_DURATION = 471,
    IDS_CMD_OPT_RATE = 472,
    IDS_CMD_ERR_RECORD_ONLY = 473, // option
    IDS_CMD_ERR_CAPTURE_OR_RECORD = 475,
    IDS_CMD_ERR_RECORD_NAME = 476, // file
    IDS_CMD_RECORDING_FOR = 477, // progress: seconds, frames a second
    IDS_CMD_RECORDING = 478, // progress: frames a second
    IDS_CMD_RECORD_INTERRUPTED = 479, // seconds, frames, file
    IDS_CMD_RECORD_DEVICE_LOST = 480, // seconds, frames, file, the log file
    IDS_CMD_RECORD_CUT = 481, // file, reason, frames
    IDS_CMD_RECORD_SIZE_CHANGED = 482, // seconds, frames, file
    IDS_CMD_RECORD_NOTHING = 483, // why (one of the texts below)
    IDS_CMD_NOTHING_INTERRUPTED = 484,
    IDS_CMD_NOTHING_DEVICE_LOST = 485, // the log file
    IDS_CMD_NOTHING_WRITE = 486, // file, reason
    IDS_HELP_BROWSE = 61204, // settings page popups
    IDS_HELP_SHOW_LOG = 61205,
    IDS_HELP_DETAILED_LOG = 61206,
    IDS_HELP_FORMAT = 61207,
    IDS_HELP_CACHE_FOLDER = 61208,
};

// Menus, accelerators, toolbars, cursors.
enum : std::uint32_t {
    IDR_MAINFRAME = 128, // main menu, accelerator table, main toolbar
    IDR_CONTEXT_MENU = 132,
    IDR_MENU_IMAGES = 157, // toolbar resource whose pictures illustrate menu items
    IDC_HAND = 180,
};

// Dialog templates.
enum : std::uint32_t {
    IDD_ABOUTBOX = 100,
    IDD_MESSAGE = 135,
    IDD_PROPPAGE_GENERAL = 143,
    IDD_PROGRESS = 149,
    IDD_PROPPAGE_LIVEMODE = 150,
    IDD_CONNECTING = 159,
    IDD_GET_ACTIVESYNC = 181,
    IDD_PROPSHEET = 192, // a property sheet's frame: the tabs, OK and Cancel
};

// Controls.
enum : std::uint32_t {
    IDOK = 1,
    IDCANCEL = 2,
    IDC_DETAILED_LOG = 1000,
    IDC_SHOW_LOG = 1001,
    IDC_ABOUT_TITLE = 1002,
    IDC_ABOUT_MAKER = 1003,
    IDC_ABOUT_LINE_1004 = 1004,
    IDC_ABOUT_LINE_1005 = 1005,
    IDC_DONT_SHOW_AGAIN = 1006,
    IDC_MESSAGE_TEXT = 1007, // also the about box's empty line
    IDC_CACHE_FOLDER = 1033,
    IDC_BROWSE = 1034,
    IDC_FORMAT = 1035,
    IDC_CAPTURES_PER_SECOND = 1036, // live mode page, 1 to 30
    IDC_PROGRESS_BAR = 1037,
    IDC_PROGRESS_PERCENT = 1038,
    IDC_PROGRESS_STATUS = 1039,
    IDC_GETSYNC_HEADLINE = 1043,
    IDC_RECORDING_FORMAT = 1044, // live mode page: animated PNG, animated GIF
    IDC_TAB_CONTROL = 0x3020, // a property sheet's tabs
};

// Commands.
enum : std::uint32_t {
    ID_SETTINGS = 32772,
    ID_VIEW_THUMBNAILS = 32809,
    ID_CAPTURE = 32812,
    ID_VIEW_SCALE_TO_WINDOW = 32827,
    ID_VIEW_ORIGINAL_SIZE = 32829,
    ID_VIEW_FIT_TO_WIDTH = 32830,
    ID_DELETE_CAPTURE = 32832,
    ID_DELETE_ALL_CAPTURES = 32845,
    ID_HELP_SEARCH = 32849,
    ID_HELP_CONTENTS = 32854,
    ID_VIEW_FULL_SCREEN = 32856,
    ID_LIVE_MODE = 32858,
    ID_CONNECT = 32864,
    ID_DISCONNECT = 32866,
    ID_ZOOM_IN = 32870,
    ID_ZOOM_OUT = 32872,
    ID_RECORD = 32874,
    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_FILE_SAVE = 57603,
    ID_FILE_SAVE_AS = 57604,
    ID_FILE_PRINT_SETUP = 57606,
    ID_FILE_PRINT = 57607,
    ID_FILE_PRINT_DIRECT = 57608,
    ID_FILE_PRINT_PREVIEW = 57609,
    ID_EDIT_COPY = 57634,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_HELP_INDEX = 57666,
    ID_CONTEXT_HELP = 57669,
    ID_HELP = 57670,
    ID_VIEW_TOOLBAR = 59392,
    ID_VIEW_STATUS_BAR = 59393,
};

inline constexpr auto kStringIds = std::to_array<std::uint32_t>({
    IDS_PAGE_GENERAL,
    IDS_SETTINGS_CAPTION,
    IDS_ACTIVESYNC_HINT,
    IDS_DELETE_CACHE_QUESTION,
    IDS_CLIENT_INSTALL_HINT,
    IDS_STATUS_INSTALLING,
    IDS_CAPTURE_FAILED,
    IDS_DEVICECENTER_HINT,
    IDS_DOC_TEMPLATE,
    IDS_TITLE_PART,
    IDS_ABOUT_CAPTION,
    IDS_ABOUT_LINE_1004,
    IDS_TOOLBAR_HELP,
    IDS_ABOUT_LINE_1005,
    IDS_ABOUT_MAKER,
    IDS_ABOUT_MAKER_URL,
    IDS_CONFIRM_TRASH,
    IDS_FORMAT_BMP,
    IDS_FORMAT_PNG,
    IDS_FORMAT_GIF,
    IDS_FORMAT_JPG,
    IDS_FORMAT_JPEG,
    IDS_BROWSE_CACHE_TITLE,
    IDS_TOOLBAR_LIVE,
    IDS_STATUS_CAPTURING,
    IDS_TOOLBAR_SAVE,
    IDS_TOOLBAR_COPY_TEXT,
    IDS_TOOLBAR_CAPTURE,
    IDS_STATUS_STARTING,
    IDS_RENAME_FAILED_CAPTION,
    IDS_EXT_BMP,
    IDS_EXT_PNG,
    IDS_EXT_GIF,
    IDS_EXT_JPG,
    IDS_EXT_JPEG,
    IDS_SAVE_AS_TITLE,
    IDS_NOT_A_PICTURE,
    IDS_TOOLBAR_DELETE,
    IDS_TOOLBAR_FIT,
    IDS_TOOLBAR_SETTINGS,
    IDS_STATUS_READY,
    IDS_STATUS_WAITING_CLIENT,
    IDS_FIREWALL_HINT,
    IDS_NO_APPMANAGER_HINT,
    IDS_STATUS_INSTALLED,
    IDS_GETSYNC_HEADLINE_NEW,
    IDS_GETSYNC_HEADLINE_OLD,
    IDS_GETSYNC_TARGET_OLD,
    IDS_GETSYNC_OK_OLD,
    IDS_GETSYNC_TARGET_NEW,
    IDS_GETSYNC_OK_NEW,
    IDS_FOLDER_MISSING,
    IDS_TOOLBAR_RECORD,
    IDS_STATUS_RECORDING,
    IDS_RECORDING_CUT,
    IDS_RECORDING_NOTHING,
    IDS_FIRST_FRAME_SAVED,
    IDS_CMD_USAGE,
    IDS_CMD_ABOUT,
    IDS_CMD_OPTIONS,
    IDS_CMD_OPT_FILE,
    IDS_CMD_OPT_PRINT,
    IDS_CMD_OPT_PRINT_TO,
    IDS_CMD_OPT_CAPTURE,
    IDS_CMD_OPT_OUTPUT,
    IDS_CMD_OPT_FORMAT,
    IDS_CMD_OPT_COUNT,
    IDS_CMD_OPT_INTERVAL,
    IDS_CMD_OPT_DEVICE,
    IDS_CMD_OPT_TIMEOUT,
    IDS_CMD_OPT_HELP,
    IDS_CMD_OPT_VERSION,
    IDS_CMD_EXIT_CODES,
    IDS_CMD_EXIT_OK,
    IDS_CMD_EXIT_FAILED,
    IDS_CMD_EXIT_USAGE,
    IDS_CMD_EXIT_PRINT_FAILED,
    IDS_CMD_EXIT_NO_DEVICE,
    IDS_CMD_ENVIRONMENT,
    IDS_CMD_ENV_DEVICE,
    IDS_CMD_ENV_WAIT,
    IDS_CMD_ENV_REGISTRY,
    IDS_CMD_ENV_LANGUAGE,
    IDS_CMD_ERR_UNKNOWN_OPTION,
    IDS_CMD_ERR_NO_VALUE,
    IDS_CMD_ERR_TAKES_NO_VALUE,
    IDS_CMD_ERR_NUMBER,
    IDS_CMD_ERR_CAPTURE_ONLY,
    IDS_CMD_ERR_UNEXPECTED,
    IDS_CMD_ERR_STDOUT_COUNT,
    IDS_CMD_ERR_BOTH_PRINT_VERBS,
    IDS_CMD_ERR_PRINT_NEEDS,
    IDS_CMD_ERR_PRINT_TO_NEEDS,
    IDS_CMD_ERR_SECOND_FILE,
    IDS_CMD_ERR_FORMAT,
    IDS_CMD_ERR_EXTENSION,
    IDS_CMD_ERR_FORMAT_MISMATCH,
    IDS_CMD_ERR_DEVICE,
    IDS_CMD_LOOKING,
    IDS_CMD_NO_DEVICE,
    IDS_CMD_REASON_NO_LISTENER,
    IDS_CMD_REASON_SILENT,
    IDS_CMD_REASON_NOT_A_DEVICE,
    IDS_CMD_REASON_NO_SESSION,
    IDS_CMD_LINK_MISSING,
    IDS_CMD_CAPTURE_FAILED,
    IDS_CMD_WRITE_FAILED,
    IDS_CMD_TAKING,
    IDS_CMD_NOT_PRINTED,
    IDS_CMD_PRINTED_TO,
    IDS_CMD_NOT_A_PICTURE_FILE,
    IDS_CMD_UNREADABLE_PICTURE,
    IDS_CMD_NO_SUCH_PRINTER,
    IDS_CMD_PRINTER_DID_NOT_START,
    IDS_CMD_OPT_RECORD,
    IDS_CMD_OPT_DURATION,
    IDS_CMD_OPT_RATE,
    IDS_CMD_ERR_RECORD_ONLY,
    IDS_CMD_ERR_CAPTURE_OR_RECORD,
    IDS_CMD_ERR_RECORD_NAME,
    IDS_CMD_RECORDING_FOR,
    IDS_CMD_RECORDING,
    IDS_CMD_RECORD_INTERRUPTED,
    IDS_CMD_RECORD_DEVICE_LOST,
    IDS_CMD_RECORD_CUT,
    IDS_CMD_RECORD_SIZE_CHANGED,
    IDS_CMD_RECORD_NOTHING,
    IDS_CMD_NOTHING_INTERRUPTED,
    IDS_CMD_NOTHING_DEVICE_LOST,
    IDS_CMD_NOTHING_WRITE,
    IDS_HELP_BROWSE,
    IDS_HELP_SHOW_LOG,
    IDS_HELP_DETAILED_LOG,
    IDS_HELP_FORMAT,
    IDS_HELP_CACHE_FOLDER,
});

// Every command the main menu offers.
inline constexpr auto kMainMenuCommands = std::to_array<std::uint32_t>({
    ID_FILE_NEW,
    ID_FILE_OPEN,
    ID_FILE_SAVE,
    ID_FILE_SAVE_AS,
    ID_FILE_PRINT,
    ID_FILE_PRINT_DIRECT,
    ID_FILE_PRINT_PREVIEW,
    ID_FILE_PRINT_SETUP,
    ID_APP_EXIT,
    ID_EDIT_COPY,
    ID_DELETE_CAPTURE,
    ID_DELETE_ALL_CAPTURES,
    ID_CAPTURE,
    ID_LIVE_MODE,
    ID_RECORD,
    ID_CONNECT,
    ID_DISCONNECT,
    ID_VIEW_SCALE_TO_WINDOW,
    ID_VIEW_FIT_TO_WIDTH,
    ID_VIEW_ORIGINAL_SIZE,
    ID_ZOOM_IN,
    ID_ZOOM_OUT,
    ID_VIEW_THUMBNAILS,
    ID_VIEW_FULL_SCREEN,
    ID_VIEW_TOOLBAR,
    ID_VIEW_STATUS_BAR,
    ID_SETTINGS,
    ID_HELP,
    ID_HELP_CONTENTS,
    ID_HELP_INDEX,
    ID_HELP_SEARCH,
    ID_CONTEXT_HELP,
    ID_APP_ABOUT,
});

struct DialogControls {
    std::uint32_t templateId;
    std::array<std::uint32_t, 8> controls; // 0 ends the list
};

inline constexpr std::array kDialogs {
    DialogControls { IDD_ABOUTBOX,
        { IDOK, IDC_ABOUT_TITLE, IDC_ABOUT_MAKER, IDC_ABOUT_LINE_1004, IDC_ABOUT_LINE_1005, IDC_MESSAGE_TEXT } },
    DialogControls { IDD_MESSAGE, { IDOK, IDCANCEL, IDC_MESSAGE_TEXT, IDC_DONT_SHOW_AGAIN } },
    DialogControls {
        IDD_PROPPAGE_GENERAL, { IDC_DETAILED_LOG, IDC_SHOW_LOG, IDC_CACHE_FOLDER, IDC_BROWSE, IDC_FORMAT } },
    DialogControls { IDD_PROGRESS, { IDCANCEL, IDC_PROGRESS_BAR, IDC_PROGRESS_PERCENT, IDC_PROGRESS_STATUS } },
    DialogControls { IDD_PROPPAGE_LIVEMODE, { IDC_CAPTURES_PER_SECOND, IDC_RECORDING_FORMAT } },
    DialogControls { IDD_CONNECTING, { IDCANCEL, IDC_PROGRESS_BAR, IDC_PROGRESS_PERCENT, IDC_PROGRESS_STATUS } },
    DialogControls { IDD_GET_ACTIVESYNC, { IDOK, IDCANCEL, IDC_GETSYNC_HEADLINE } },
    DialogControls { IDD_PROPSHEET, { IDOK, IDCANCEL, IDC_TAB_CONTROL } },
};

} // namespace ids
