#pragma once
// One queued report: its text and its type. Both reporters queue the same record; the
// launcher phase knows it as FirstRecordMsgVo.

#include <string>

namespace moon {

struct RecordMsgVo {
    std::string msg;
    int msgType = 0;
};

using FirstRecordMsgVo = RecordMsgVo;

}  // namespace moon
