#pragma once
// Report types of the main phase: the numeric code a game-phase report carries to the
// collection endpoint with RecordMsg. Fixed values the collection side knows; the
// scripts read them as RecordType.<name>.

namespace moon {

struct RecordType {
    static constexpr int EnterGameLog = 1006;            // a load callback whose caller is gone
    static constexpr int AssetNotExist = 3001;           // a path in no index, a resource not loaded
    static constexpr int LoadLocalFileFail = 3002;       // a local file or bundle that cannot be read
    static constexpr int DownLoadNetFileFail = 3003;     // a bundle download that fails
    static constexpr int CrcError = 3004;                // downloaded bytes that fail the checksum
    static constexpr int WriteFileError = 3005;          // a failed write into the out dir
    static constexpr int DownNetResFail = 3006;          // a failed HTTP fetch or form post
    static constexpr int SocketConnectException = 4001;
    static constexpr int SocketReceiveException = 4002;
    static constexpr int SocketSendException = 4003;
    static constexpr int SocketCloseException = 4004;
    static constexpr int GetHostAddresses = 4006;        // a host name that does not resolve
    static constexpr int SystemError = 5001;             // captured console error
    static constexpr int SystemAssert = 5002;            // captured console assertion
    static constexpr int SystemException = 5003;         // captured console exception
    static constexpr int ApmDnsFail = 7001;              // the name-resolution failure report
    static constexpr int TestMsg = 7002;                 // for the scripts; the framework never raises it
    static constexpr int PacketLog = 7005;               // packet logging of the socket layer
    static constexpr int EnterBgp = 9991;                // connecting through the gateway
    static constexpr int ConnectBgpFail = 9992;
    static constexpr int MainHostServerList = 9993;
    static constexpr int BakHostKeyFile = 9994;
    static constexpr int BakHostServerList = 9995;
    static constexpr int MainHostKeyFile = 9996;
};

}  // namespace moon
