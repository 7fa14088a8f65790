// Test support: the map object list as far as serials go (one object a serial, a second refused).
#pragma once
#include <map>

#include "Velmora/simclient/TacticalObject.h"

class SerialRegistry final : public TacticalObjectRegistry {
public:
    bool Add(TacticalObject& object, int32_t serial) override { return objects.emplace(serial, &object).second; }
    bool Remove(TacticalObject& object, int32_t serial) override
    {
        const auto it = objects.find(serial);
        if (it == objects.end() || it->second != &object)
            return false;
        objects.erase(it);
        return true;
    }
    TacticalObject* Find(int32_t serial) const override
    {
        const auto it = objects.find(serial);
        return it == objects.end() ? nullptr : it->second;
    }
    int32_t HighestSerial() const override { return objects.empty() ? 0 : objects.rbegin()->first; }
    const TacticalObject* At(int32_t serial) const { return Find(serial); }
    std::map<int32_t, TacticalObject*> objects;
};
