#pragma once
// The launcher's message table: the texts the loading view and its dialogs show before
// any script runs, read from FirstLang.txt (or Langs/<code>/FirstLang.txt) with the
// key=value rules of TxtConfig. All texts are "" until loaded. Main thread only.

#include <string>
#include <string_view>

namespace moon {

#define MOON_FIRST_LANG_MESSAGES(MESSAGE)                                                           \
    MESSAGE(FIRST_MSG_4)  /* the server version cannot be read */                                   \
    MESSAGE(FIRST_MSG_8)  /* a server file list cannot be read */                                   \
    MESSAGE(FIRST_MSG_10) /* downloads are held by the SDK */                                       \
    MESSAGE(FIRST_MSG_12) /* a file cannot be downloaded (+ key) */                                 \
    MESSAGE(FIRST_MSG_13) /* a checksum mismatch (+ key), or an invalid server file list */         \
    MESSAGE(FIRST_MSG_14) /* the SDK failed to start */                                             \
    MESSAGE(FIRST_MSG_15) /* title of the size prompt and of the clear confirmation */              \
    MESSAGE(FIRST_MSG_17) /* cancel button */                                                       \
    MESSAGE(FIRST_MSG_18) /* confirm button of the clear confirmation */                            \
    MESSAGE(FIRST_MSG_19) /* a newer application package is required */                            \
    MESSAGE(FIRST_MSG_20) /* a file cannot be written (+ key) */                                    \
    MESSAGE(FIRST_MSG_21) /* prefix of the progress text "{0}MB/{1}MB" */                           \
    MESSAGE(FIRST_MSG_22)                                                                           \
    MESSAGE(FIRST_MSG_23)                                                                           \
    MESSAGE(FIRST_MSG_24) /* size prompt text before the size */                                    \
    MESSAGE(FIRST_MSG_25) /* clear confirmation message */                                          \
    MESSAGE(FIRST_MSG_26) /* package-update view: heading */                                        \
    MESSAGE(FIRST_MSG_27) /* package-update button; confirm button of the size prompt */            \
    MESSAGE(FIRST_MSG_28) /* package-update view: version title */                                  \
    MESSAGE(FIRST_MSG_29) /* package-update view: rule text */                                      \
    MESSAGE(FIRST_MSG_30) /* first loading line at start */                                         \
    MESSAGE(FIRST_MSG_31) /* second loading line at start */                                        \
    MESSAGE(FIRST_MSG_32) /* clear button text */                                                   \
    MESSAGE(FIRST_MSG_33) /* size prompt: first explanatory line */                                 \
    MESSAGE(FIRST_MSG_34) /* size prompt: second explanatory line */

class FirstLang {
public:
#define MOON_FIRST_LANG_DECLARE(name) static inline std::string name;
    MOON_FIRST_LANG_MESSAGES(MOON_FIRST_LANG_DECLARE)
#undef MOON_FIRST_LANG_DECLARE

    // Every message whose name is a key of the text takes its value; other keys are
    // ignored, and an empty text changes nothing. A text with a repeated key changes
    // nothing either and is logged as an error.
    static void InitLang(std::string_view text);
    // Every message back to "".
    static void Reset();
};

}  // namespace moon
