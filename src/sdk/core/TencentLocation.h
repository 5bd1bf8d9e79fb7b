#pragma once
// A position fix and its nearby points of interest, as the native SDK's location
// plug-in for Tencent's location service reports them. Every value is a text as the
// plug-in sends it (numbers included), none until set.

#include <memory>

#include "sdk/core/KXParam.h"

namespace moon {

class TencentLocationPOI : public KXParam {
public:
#define MOON_TENCENT_LOCATION_POI_PROPERTIES(PROPERTY) \
    PROPERTY(KXText, name)                             \
    PROPERTY(KXText, address)                          \
    PROPERTY(KXText, catalog)                          \
    PROPERTY(KXText, distance)                         \
    PROPERTY(KXText, latitude)                         \
    PROPERTY(KXText, longitude)                        \
    PROPERTY(KXText, uid)                              \
    PROPERTY(KXText, direction)
    MOON_KX_ENTITY(TencentLocationPOI, KXParam, MOON_TENCENT_LOCATION_POI_PROPERTIES)
};

class TencentLocationData : public KXParam {
public:
#define MOON_TENCENT_LOCATION_DATA_PROPERTIES(PROPERTY) \
    PROPERTY(KXText, latitude)                          \
    PROPERTY(KXText, longitude)                         \
    PROPERTY(KXText, altitude)                          \
    PROPERTY(KXText, accuracy)                          \
    PROPERTY(KXText, name)                              \
    PROPERTY(KXText, address)                           \
    PROPERTY(KXText, nation)                            \
    PROPERTY(KXText, province)                          \
    PROPERTY(KXText, city)                              \
    PROPERTY(KXText, district)                          \
    PROPERTY(KXText, town)                              \
    PROPERTY(KXText, village)                           \
    PROPERTY(KXText, street)                            \
    PROPERTY(KXText, streetNo)                          \
    PROPERTY(KXList<std::shared_ptr<TencentLocationPOI>>, poiList)
    MOON_KX_ENTITY(TencentLocationData, KXParam, MOON_TENCENT_LOCATION_DATA_PROPERTIES)
};

}  // namespace moon
