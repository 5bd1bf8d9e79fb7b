/*
 * Each table macro applies whatever macro it is given as CODE to its name and value pairs. Here
 * MOON_STATE_CODE_CONSTANT is passed in, which fills one struct per service with integer
 * constants. The same number means different things in different tables, so a code can only be
 * read with the table of the service that answered.
 */
#pragma once
// The result codes of the SDK's services, as an answer's `code` carries them. Each table
// is listed once, as NAME(value) pairs, so the C++ constants and the tables the scripts
// see (SdkBindings) cannot drift apart.

namespace moon {

// The sign doesn't tell success from failure: 1, 3 and 5 are successes, while -1, 4 and 6 are
// failures.
#define MOON_LOGIN_STATE_CODES(CODE) \
    CODE(LOGIN_SUCC, 1)              \
    CODE(LOGIN_FAIL, -1)             \
    CODE(LOGIN_CANCEL, -2)           \
    CODE(SWITCH_SUCC, 3)             \
    CODE(SWITCH_FAIL, 4)             \
    CODE(LOGOUT_SUCC, 5)             \
    CODE(LOGOUT_FAIL, 6)

// The sign is part of the code: 6 is START_FORCE_UPDATE but -6 is DOWNLOAD_FAIL, and 7 and -7
// differ likewise.
#define MOON_UPDATE_STATE_CODES(CODE)      \
    CODE(NO_UPDATE, 1)                     \
    CODE(UPDATE_FAIL, -1)                  \
    CODE(SHOW_NORMAL_UPDATE, 3)            \
    CODE(SHOW_FORCE_UPDATE, 4)             \
    CODE(START_NORMAL_UPDATE, 5)           \
    CODE(START_FORCE_UPDATE, 6)            \
    CODE(CANCEL_NORMAL_UPDATE, 7)          \
    CODE(CANCEL_FORCE_UPDATE, 8)           \
    CODE(DOWNLOAD_FAIL, -6)                \
    CODE(DOWNLOAD_RETRY, 9)                \
    CODE(DOWNLOAD_SUCC, 10)                \
    CODE(DOWNLOAD_SUCC_BUT_VERIFY_FAIL, -7)

#define MOON_EXIT_DIALOG_CODES(CODE) \
    CODE(EXIT_APP, 1)                \
    CODE(CANCEL_EXIT, -2)            \
    CODE(SHOW_CUSTOM_EXIT_DIALOG, 2)

#define MOON_SHARE_STATE_CODES(CODE)      \
    CODE(SHARE_SUCC, 1)                   \
    CODE(SHARE_FAIL, -1)                  \
    CODE(SHARE_CANCEL, -2)                \
    CODE(SHARE_DIALOG_ON_SHOW_SUCC, 2)    \
    CODE(SHARE_DIALOG_ON_SHOW_FAIL, 3)    \
    CODE(SHARE_DIALOG_ON_CANCEL_SHARE, 4) \
    CODE(SHARE_DIALOG_ON_CLICK_SHARE_TO, 5)

// Here -2 is a parameter error, not a cancel as in the login, exit and share tables, and 0, the
// code of a fresh KXResult, reads as NOT_CHECK.
#define MOON_IMAGE_STATE_CODES(CODE) \
    CODE(CHECK_PASS, 1)              \
    CODE(NOT_CHECK, 0)               \
    CODE(CHECK_NOT_PASS, -1)         \
    CODE(PARAM_ERROR, -2)            \
    CODE(TIMEOUT, -3)

// CODE(LOGIN_SUCC, 1) becomes "static constexpr int LOGIN_SUCC = 1;". The semicolon is included
// because the tables put nothing between their entries.
#define MOON_STATE_CODE_CONSTANT(name, value) static constexpr int name = value;

struct LoginStateCode {
    MOON_LOGIN_STATE_CODES(MOON_STATE_CODE_CONSTANT)
};
struct UpdateStateCode {
    MOON_UPDATE_STATE_CODES(MOON_STATE_CODE_CONSTANT)
};
struct ExitDialogCode {
    MOON_EXIT_DIALOG_CODES(MOON_STATE_CODE_CONSTANT)
};
struct ShareStateCode {
    MOON_SHARE_STATE_CODES(MOON_STATE_CODE_CONSTANT)
};
struct ImageStateCode {
    MOON_IMAGE_STATE_CODES(MOON_STATE_CODE_CONSTANT)
};

}  // namespace moon
