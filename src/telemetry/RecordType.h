#pragma once
// Report types of the main phase: the numeric code a game-phase report carries to the
// collection endpoint with RecordMsg. Fixed values the collection side knows; the
// scripts read them as RecordType.<name>.

namespace moon {

// Every type once: name, code. RecordType declares them; the scripts read the same list.
#define MOON_RECORD_TYPES(TYPE)                                                             \
    TYPE(EnterGameLog, 1006)           /* a load callback whose caller is gone */           \
    TYPE(AssetNotExist, 3001)          /* a path in no index, a resource not loaded */      \
    TYPE(LoadLocalFileFail, 3002)      /* a local file or bundle that cannot be read */     \
    TYPE(DownLoadNetFileFail, 3003)    /* a bundle download that fails */                   \
    TYPE(CrcError, 3004)               /* downloaded bytes that fail the checksum */        \
    TYPE(WriteFileError, 3005)         /* a failed write into the out dir */                \
    TYPE(DownNetResFail, 3006)         /* a failed HTTP fetch or form post */               \
    TYPE(SocketConnectException, 4001)                                                      \
    TYPE(SocketReceiveException, 4002)                                                      \
    TYPE(SocketSendException, 4003)                                                         \
    TYPE(SocketCloseException, 4004)                                                        \
    TYPE(GetHostAddresses, 4006)       /* a host name that does not resolve */              \
    TYPE(SystemError, 5001)            /* captured console error */                         \
    TYPE(SystemAssert, 5002)           /* captured console assertion */                     \
    TYPE(SystemException, 5003)        /* captured console exception */                     \
    TYPE(ApmDnsFail, 7001)             /* the name-resolution failure report */             \
    TYPE(TestMsg, 7002)                /* for the scripts; the framework never raises it */ \
    TYPE(PacketLog, 7005)              /* packet logging of the socket layer */             \
    TYPE(EnterBgp, 9991)               /* connecting through the gateway */                 \
    TYPE(ConnectBgpFail, 9992)                                                              \
    TYPE(MainHostServerList, 9993)                                                          \
    TYPE(BakHostKeyFile, 9994)                                                              \
    TYPE(BakHostServerList, 9995)                                                           \
    TYPE(MainHostKeyFile, 9996)

struct RecordType {
#define MOON_RECORD_TYPE_DECLARE(name, code) static constexpr int name = code;
    MOON_RECORD_TYPES(MOON_RECORD_TYPE_DECLARE)
#undef MOON_RECORD_TYPE_DECLARE
};

}  // namespace moon
