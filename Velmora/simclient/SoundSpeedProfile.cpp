// The sound speed profile: generated from the latitude, the layer and the bottom.
#include "Velmora/simclient/SoundSpeedProfile.h"

#include <algorithm>
#include <cmath>

#include "Velmora/simclient/SaveFields.h"

namespace {

// Computes 24 points of depth, temperature and sound speed from latitude, layer and bottom, and
// keeps two sets of state in step. The window thread works on the view's fields; the getters read
// m_engine under m_engineLock. PublishLocked carries the view into m_engine, while ToggleStorm
// changes m_engine alone and raises stormToggled until the view takes the storm over. Code that
// writes published view fields directly must call Publish afterwards. Save and Load work on the
// view, not on m_engine.
constexpr double kFeetToMetres = 0.3333333333333333 * 0.9144;

// Without a random source each draw is 0, so Generate still works and picks the shallowest nominal
// layer of its range.
double Draw(const SoundSpeedProfile::World& w, double x) { return w.random ? w.random(x) : 0.0; }

} // namespace

// The mutex cannot be copied and the other's m_engine is not read: the new copy is published from
// the view, so a toggle still pending in other is not carried over.
SoundSpeedProfile::SoundSpeedProfile(const SoundSpeedProfile& other)
    : SoundSpeedProfileInterface(), SoundSpeedProfileView(other), world(other.world)
{
    Publish();
}

SoundSpeedProfile& SoundSpeedProfile::operator=(const SoundSpeedProfile& other)
{
    if (this != &other) {
        static_cast<SoundSpeedProfileView&>(*this) = other;
        world = other.world;
        Publish();
    }
    return *this;
}

void SoundSpeedProfile::PublishLocked(bool takeStorm)
{
    // The storm must be pulled before the view is pushed, or the assignments below would overwrite
    // the engine's toggle with the old weather.
    if (takeStorm && m_engine.stormToggled) {
        Weather = m_engine.weather;
        StormState = m_engine.stormState;
    }
    m_engine.profileType = ProfileType;
    m_engine.seaState = SoundSpeedProfileView::SeaState;
    m_engine.weather = Weather;
    m_engine.bottomType = BottomType;
    m_engine.stormState = StormState;
    m_engine.layerDepth = LayerDepth;
    m_engine.ambientNoise = SoundSpeedProfileView::AmbientNoise;
    m_engine.stormToggled = false;
}

void SoundSpeedProfile::Publish()
{
    std::lock_guard<std::mutex> lock(m_engineLock);
    PublishLocked(false);
}

void SoundSpeedProfile::TakeEngineChanges()
{
    std::lock_guard<std::mutex> lock(m_engineLock);
    // Without a toggle nothing is published, so fields written directly into the view still need
    // their own Publish.
    if (m_engine.stormToggled)
        PublishLocked(true);
}

// One call returns a consistent set of values, but each getter takes its own copy, so two getters
// in a row may see different publications.
SoundSpeedProfile::EngineCopy SoundSpeedProfile::Copy() const
{
    std::lock_guard<std::mutex> lock(m_engineLock);
    return m_engine;
}

int32_t SoundSpeedProfile::PropagationType() const { return Copy().profileType; }
uint8_t SoundSpeedProfile::SeaState() const { return static_cast<uint8_t>(Copy().seaState); }
uint8_t SoundSpeedProfile::EnvironmentByte() const { return static_cast<uint8_t>(Copy().weather); }
double SoundSpeedProfile::SonicLayerDepth() const { return Copy().layerDepth; }
int32_t SoundSpeedProfile::LossFactor() const { return Copy().bottomType; }
double SoundSpeedProfile::AmbientNoise() const { return Copy().ambientNoise; }

void SoundSpeedProfile::Reset()
{
    ProfileType = 1;
    SoundSpeedProfileView::SeaState = 3;
    Weather = 1;
    BottomType = 2;
    Reserved44 = 1;
    PointCount = kPoints;
    StormCycleActive = 0;
    // A zero nominal layer makes the next Generate of type 0 or 2 draw a new one.
    NominalLayerDepth = LayerDepth = Latitude = Longitude = StormPeriod = StormTimer = 0.0;
    CloudHeight = 4500.0;
    SoundSpeedProfileView::AmbientNoise = 15.0;
    std::fill(std::begin(Temperatures), std::end(Temperatures), 1.0);
    Publish();
}

// The type argument picks the shape but is not stored: the engine is given the ProfileType field,
// so the caller sets both.
void SoundSpeedProfile::Generate(int32_t type)
{
    const double a = std::fabs(Latitude);
    // At latitude 45, north or south, ts = 60, s = 4950 and td = 44, which makes drop 16.
    const double ts = 85.0 - a * 0.5555555555555556;
    const double s = 4700.0 + a * 5.555555555555555;
    const double td = 50.0 - a * 0.13333333333333333;
    // Zero means no layer chosen yet; any other value is kept through later calls. Type 0 draws
    // 400 to 1200 feet, type 2 draws 300 to 500, stored as negative metres.
    if (NominalLayerDepth == 0.0) {
        if (type == 0)
            NominalLayerDepth = (-400.0 - Draw(world, 800.0)) * kFeetToMetres;
        else if (type == 2)
            NominalLayerDepth = (-300.0 - Draw(world, 200.0)) * kFeetToMetres;
    }
    double x = 0, y = 0;
    if (world.terrain && world.ownPosition && world.ownPosition(x, y))
        world.terrain->GetTerrainAtDefault(x, y, &BottomDepth, 1);
    // Moves the layer up to 7.62 m either way from the nominal depth; a draw of 25 feet leaves it
    // there.
    LayerDepth = Draw(world, 50.0) * kFeetToMetres + (NominalLayerDepth - 7.62);
    // The negated comparison also replaces a NaN, which a plain less-than would let through.
    if (!(BottomDepth >= -1524.0))
        BottomDepth = -1524.0;
    const double drop = ts - td >= 0 ? ts - td : 0.0;
    const double L = LayerDepth, B = BottomDepth;
    // Depths are negative, so a layer at -122 over a bottom at -60 has no room. The linear shape
    // relies on this test too: it keeps L - B above zero.
    const bool isothermal = type == 1 || LayerDepth <= BottomDepth;
    BaseAmbientNoise = 35.0;
    if (isothermal) {
        LayerDepth = 0.0;
        NominalLayerDepth = 0.0;
    }
    for (int i = 0; i < kPoints; ++i) {
        double& depth = Depths[i];
        double& temperature = Temperatures[i];
        if (isothermal) {
            depth = (i <= 4 ? -15.24 * i : -60.96 - 30.48 * (i - 4)) + 0.0; // the surface is +0
            temperature = ts;
        } else if (type == 2) {
            // Points 0 to 4 split the layer into quarters; the rest go down in twentieths of the
            // way to -914.4 and stop at 95 percent of it.
            depth = i <= 4 ? i * L * 0.25 : L - (i - 4) * (L + 914.4) * 0.05;
            // r falls from 1 at the layer towards 0, and its square makes the temperature drop
            // steepest just below the layer: at point 14, r = 0.5 leaves a quarter of drop.
            const double r = (depth + 914.4) / (L + 914.4);
            temperature = depth >= L ? ts : td + drop * r * r;
        } else {
            depth = i <= 4 ? i * L * 0.25 : L - (i - 4) * (L - B) * 0.05;
            temperature = depth >= L ? ts : td + drop * (depth - B) / (L - B);
        }
        // Point 0 must be computed first, since the others measure their temperature against it.
        // Depth is negative, so its term adds speed: at the equator, isothermal, -60.96 gives
        // about 1567.7.
        SoundSpeeds[i] = (s + 4.0 * (temperature - Temperatures[0]) - 0.051 * depth) * 0.3333333333333333;
    }
    SoundSpeedProfileView::AmbientNoise = BaseAmbientNoise;
    // A storm the engine toggled meanwhile stands.
    std::lock_guard<std::mutex> lock(m_engineLock);
    // The lock covers just this step, so the getters return the previous copy while the points are
    // computed.
    PublishLocked(true);
}

int32_t SoundSpeedProfile::StartStormCycle()
{
    StormCycleActive = 1;
    StormState = 2;
    Weather = 2;
    StormPeriod = 1800.0;
    StormTimer = 1620.0;
    Publish();
    return 0;
}

bool SoundSpeedProfile::ToggleStorm()
{
    std::lock_guard<std::mutex> lock(m_engineLock);
    // State 3 goes to 2 and any other state to 3; the result tells whether it was 3 before.
    const bool calm = m_engine.stormState == 3;
    m_engine.weather = calm ? 2 : 3;
    m_engine.stormState = calm ? 2 : 3;
    m_engine.stormToggled = true;
    return calm;
}

// Writes the view, so a toggle not yet taken by TakeEngineChanges is missing from the block.
bool SoundSpeedProfile::Save(SaveStreamInterface& stream, uint32_t frameStamp, int32_t idCounter) const
{
    SaveOut o(stream);
    o.I32(ProfileType);
    o.I32(SoundSpeedProfileView::SeaState);
    o.I32(Weather);
    // Fills up the three 4-byte values so that the doubles start at byte 16, a multiple of 8.
    o.Zeros(4);
    o.F64(NominalLayerDepth);
    o.F64(LayerDepth);
    o.I32(BottomType);
    o.I32(Reserved44);
    o.F64(Latitude);
    o.F64(Longitude);
    o.I32(StormCycleActive);
    o.Zeros(4);
    o.F64(CloudHeight);
    o.F64(BottomDepth);
    o.F64(SoundSpeedProfileView::AmbientNoise);
    o.F64(BaseAmbientNoise);
    for (double v : Temperatures)
        o.F64(v);
    for (double v : SoundSpeeds)
        o.F64(v);
    for (double v : Depths)
        o.F64(v);
    o.I32(PointCount);
    o.Zeros(4);
    o.F64(StormPeriod);
    o.F64(StormTimer);
    o.I32(StormState);
    o.Zeros(4);
    o.I32(static_cast<int32_t>(frameStamp));
    o.I32(idCounter);
    return o.ok;
}

bool SoundSpeedProfile::Load(SaveStreamInterface& stream)
{
    // Reads into a temporary, so a block refused below leaves this object as it was.
    SoundSpeedProfile p;
    SaveIn in(stream);
    p.ProfileType = in.I32();
    p.SoundSpeedProfileView::SeaState = in.I32();
    p.Weather = in.I32();
    in.Skip(4);
    p.NominalLayerDepth = in.Finite();
    p.LayerDepth = in.Finite();
    p.BottomType = in.I32();
    p.Reserved44 = in.I32();
    p.Latitude = in.Finite();
    p.Longitude = in.Finite();
    p.StormCycleActive = in.I32();
    in.Skip(4);
    p.CloudHeight = in.Finite();
    p.BottomDepth = in.Finite();
    p.SoundSpeedProfileView::AmbientNoise = in.Finite();
    p.BaseAmbientNoise = in.Finite();
    for (double& v : p.Temperatures)
        v = in.Finite();
    for (double& v : p.SoundSpeeds)
        v = in.Finite();
    for (double& v : p.Depths)
        v = in.Finite();
    p.PointCount = in.I32();
    in.Skip(4);
    p.StormPeriod = in.Finite();
    p.StormTimer = in.Finite();
    p.StormState = in.I32();
    in.Skip(12); // padding, the frame stamp and the id counter
    // Only the profile's 24 points exist; a type outside 0..2 would pick no shape.
    if (!in.ok || p.PointCount != kPoints || p.ProfileType < 0 || p.ProfileType > 2)
        return false;
    // Assigns the view part alone: the block holds no world, and a full assignment would replace
    // this one with the empty world of p.
    static_cast<SoundSpeedProfileView&>(*this) = p;
    Publish();
    return true;
}

SoundSpeedProfile& GetSoundSpeedProfile()
{
    static SoundSpeedProfile* profile = new SoundSpeedProfile; // lives for the whole run
    return *profile;
}
