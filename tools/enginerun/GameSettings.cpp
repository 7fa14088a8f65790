/*
 * Changes engine settings by name and supplies the values a run starts from. GameDefaultSettings
 * returns a complete set, and SetEngineSetting then overwrites one field of a set that the caller
 * owns. Neither keeps any state, so a key given twice simply ends with its last value.
 */
#include "tools/enginerun/GameSettings.h"

// Keys must match exactly, including case. An unknown key changes nothing and gives the caller no
// sign of it.
void SetEngineSetting(EngineSettings& e, const std::string& key, int32_t v)
{
    // Byte-sized fields take only the low eight bits: 1 stays 1, but 256 becomes 0 and -1 becomes
    // 255. The wider fields take v as it is, without a range check.
    const uint8_t byte = static_cast<uint8_t>(v);
    if (key == "engageDoctrine")
        e.engageDoctrine = byte;
    else if (key == "allowAAMTargeting")
        e.allowAAMTargeting = byte;
    else if (key == "salvoWarheadMethod")
        e.salvoWarheadMethod = byte;
    else if (key == "guidedWeaponSensorDB")
        e.guidedWeaponSensorDB = byte;
    else if (key == "salvoLimit")
        e.salvoLimit = v;
    else if (key == "firingAltExcess")
        e.firingAltExcess = v;
    else if (key == "minAirAttackRng")
        e.minAirAttackRng = v;
    else if (key == "minHeloAttackRng")
        e.minHeloAttackRng = v;
    else if (key == "salvoMissilesPerPointIncrement")
        e.salvoMissilesPerPointIncrement = v;
    else if (key == "salvoPointIncrement")
        e.salvoPointIncrement = v;
    else if (key == "replenishStations")
        e.replenishStations = byte;
    else if (key == "quickAircraftLaunch")
        e.quickAircraftLaunch = byte;
    else if (key == "refuelFlowRate")
        e.refuelFlowRate = v;
    else if (key == "speedOrdersPersist")
        e.speedOrdersPersist = byte;
    else if (key == "airFuelHeavy")
        e.airFuelHeavy = byte;
    else if (key == "surfAutoEngageAir")
        e.surfAutoEngageAir = byte;
    else if (key == "airAutoEngageAir")
        e.airAutoEngageAir = byte;
    else if (key == "surfAutoIDAir")
        e.surfAutoIDAir = byte;
}

// Every switch off, the salvo limit 8, and the ranges and rates of the game's own table.
EngineSettings GameDefaultSettings()
{
    // The empty braces clear what is not assigned below, which is how the switches come to be off.
    EngineSettings e{};
    e.salvoLimit = 8;
    e.firingAltExcess = 250;
    e.minAirAttackRng = 1250;
    e.minHeloAttackRng = 1000;
    e.refuelFlowRate = 250;
    e.salvoMissilesPerPointIncrement = 2;
    e.salvoPointIncrement = 250;
    return e;
}
