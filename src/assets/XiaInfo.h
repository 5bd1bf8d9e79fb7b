#pragma once
// Progress of the background download of the bundles that exist only on the server:
// how many there are and their total size in kilobytes (as the file list gives it), and
// how many of them and how much are done. Plain value; the scripts read a copy.

namespace moon {

struct XiaInfo {
    int AllCount = 0;
    int CurrCount = 0;
    int AllSize = 0;
    int CurrSize = 0;
};

}  // namespace moon
