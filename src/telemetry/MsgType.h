#pragma once
// Report types of the launcher phase: the numeric code a launcher report carries to
// the collection endpoint with FirstRecordMsg. Fixed values the collection side
// knows; shared by every caller.

namespace moon {

struct MsgType {
    static constexpr int LoadLocalFileFail = 1001;
    static constexpr int DownLoadNetFileFail = 1002;
    static constexpr int WriteFileError = 1003;
    static constexpr int CrcError = 1004;
    static constexpr int HandleFileException = 1005;
    static constexpr int EnterGameLog = 1006;  // also the step-log report
    static constexpr int UpdateFail = 1007;
    static constexpr int KxInitFail = 2001;
    static constexpr int ApmDnsFail = 7001;  // the type of the name-resolution failure report
    static constexpr int MainHostKeyFile = 9996;
    static constexpr int BakHostKeyFile = 9994;
};

}  // namespace moon
