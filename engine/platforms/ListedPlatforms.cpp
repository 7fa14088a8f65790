/*
 * Lets the set's answer decide before the list is touched, so a platform stands in the list at
 * most once and a refused call leaves both as they were.
 */
#include "engine/platforms/ListedPlatforms.h"

bool ListedPlatforms::Append(SimPlatform* platform)
{
    if (!m_listed.insert(platform).second)
        return false;
    m_list.Append(platform);
    return true;
}

bool ListedPlatforms::Prepend(SimPlatform* platform)
{
    if (!m_listed.insert(platform).second)
        return false;
    m_list.Prepend(platform);
    return true;
}

bool ListedPlatforms::Remove(const void* platform)
{
    if (m_listed.erase(platform) == 0)
        return false;
    m_list.Remove(const_cast<void*>(platform));
    return true;
}

void ListedPlatforms::Clear()
{
    m_list.Clear();
    m_listed.clear();
}
