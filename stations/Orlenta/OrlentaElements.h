// The target display's element and id tables: 140 elements in the order the host builds them.
#pragma once
#include <cstdint>

#include "stations/StationPublic.h"

constexpr int32_t kOrlentaStationId = 9090;
constexpr int32_t kOrlentaElementCount = 140;
constexpr int32_t kOrlentaTubes = 14;

enum : int32_t {
    kOrlentaRadioGroup = 81,
    kOrlentaCrewSwitch = 14232,
    kOrlentaCentring = 14100,
    kOrlentaRoutes = 14101,
    kOrlentaTubeButton = 14103,   // + tube index
    kOrlentaPresetsButton = 14117, // + tube index
    kOrlentaTargetText = 14131,   // + tube index
    kOrlentaWireButton = 14151,   // + k for the internal tubes 6 + k
    kOrlentaPresetsFor = 14159,
    kOrlentaTubeNumber = 14160,
    kOrlentaDesignated = 14162,
    kOrlentaWeaponName = 14164,
    kOrlentaReturn = 14185,
    kOrlentaHeadingUp = 14186,
    kOrlentaHeadingDown = 14187,
    kOrlentaHeading = 14190,
    kOrlentaEnable = 14192,
    kOrlentaPreEnable = 14193,
    kOrlentaShutdown = 14194,
    kOrlentaContactList = 14198,
    kOrlentaHeaderGroup = 14201,
    kOrlentaTubeGroup = 14202,
    kOrlentaMap = 14002,
};

WidgetDefinition* OrlentaElements();
IDDefinition* OrlentaIds();
