// An own ship whose operations do nothing, for tests that only set its fields.
#pragma once
#include "stations/GameObjects.h"

struct NullOwnShip : OwnShipInterface {
    void ApplyDamage(double, int32_t, bool, int32_t) override {}
    void DamageRandomMast() override {}
    void DamageRandomSensor() override {}
    void AgroundEffect(int32_t, int32_t) override {}
    void SelectTowedArray(int32_t) override {}
    void SetCavitating(bool) override {}
    int32_t RequestLaunch(int32_t, int32_t, double, int32_t, int32_t) override { return 0; }
    void CancelLaunch(int32_t) override {}
    void SendEffect(int32_t, double, double, double, double, int32_t, int32_t, int32_t) override {}
};
