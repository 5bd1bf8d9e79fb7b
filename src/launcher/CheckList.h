#pragma once
// The server's check list (check.txt): one entry per line, read three ways at once.
//
//   key;address;serverlist;control;special   → the first address, server-list, control
//                                               and special-type maps of FirstResource
//   key|address|serverlist                    → the second address and server-list maps
//   luamain,<path>,<crc>                      → the script-bundle override
//   ctr,<unused>,<para1>,<para2>              → FirstUtil::CtrPara1 / CtrPara2
//   grayupdate,<player ids>,<address>[,<serverlist>]
//                                             → gray-test addresses for a listed player
//
// A line too short for a map is skipped for that map only. With FirstUtil::noCheck 1
// the list changes nothing. Main thread only.

#include <string>
#include <string_view>

namespace moon {

// The launcher's own fields a check list sets.
struct CheckListFields {
    std::string luaMainUrl;
    std::string luaMainCrc;
    std::string tempGrayUpdateUrl;
};

class CheckList {
public:
    // The stored preference holding the player id, which the scripts store.
    static constexpr std::string_view UID_KEY = "UIDKey";

    static void InitCheck(std::string_view txt, CheckListFields& fields);
};

}  // namespace moon
