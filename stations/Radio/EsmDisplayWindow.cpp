// The ESM display, its intensity meter, the antenna orders and the radio traffic.
#include "stations/Radio/EsmDisplayWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Velmora/graphics/GxImage3.h"
#include "Velmora/graphics/GxLayer3Base.h"
#include "simshared/GameDatabaseRecords.h"
#include "stations/frame/BearingRing.h"
#include "stations/frame/StationFrame.h"

namespace {

// Degrees in one radian, 180 / pi: dividing degrees by it gives the radians that sin and cos need.
constexpr double kEsmDegrees = 57.29577951307855;
// Listed messages take these colours in turn, so that neighbours can be told apart.
constexpr uint32_t kTrafficColours[3] = {0xC0FFFF, 0xFFFFC0, 0x80FF80};

// Returns null when no action could be appended, so callers that fill in further fields must test
// the result first.
_Action* AddEsm(_Action** actions, int32_t* count, int32_t code, int32_t target = 0, intptr_t value = 0, intptr_t data = 0)
{
    _Action* a = AppendAction(actions, count);
    if (a) {
        a->code = code;
        a->target = target;
        a->value = value;
        a->data = data;
    }
    return a;
}

// The pointer travels as a plain integer, so what it points to must outlive this call. FastTick
// passes the addresses of members, not of locals.
_Action* AddEsmSetting(_Action** actions, int32_t* count, int32_t target, int32_t kind, intptr_t value, intptr_t pointer)
{
    _Action* a = AddEsm(actions, count, DLLACTION_WIDGETSETTING, target, value);
    if (a) {
        a->operation = kind;
        a->pointer = pointer;
    }
    return a;
}

// A host without this service leaves the slot empty, and the message is then dropped silently.
void EsmCrewVoice(int32_t message)
{
    if (auto voice = reinterpret_cast<DLLServiceCrewVoice>(HostServiceSlot(DLLSERVICE_CREWVOICE)))
        voice(4, message, -1, -1);
}

// With keep the caller stores the handle and must release it later; without it the handle is
// ignored. 0 means no sound, which the callers read as nothing to release.
intptr_t EsmPlay(const char* name, bool keep)
{
    auto play = reinterpret_cast<DLLServiceSoundPlay>(HostServiceSlot(DLLSERVICE_SOUND_PLAY));
    return play ? play(name, keep ? 1 : 0, keep ? 1 : 0, 1, nullptr, 0, 1) : 0;
}

void EsmSoundCall(int32_t service, intptr_t handle)
{
    // A zero handle is ignored, so cleanup code can release its handles without testing them.
    if (!handle)
        return;
    if (auto call = reinterpret_cast<DLLServiceSoundHandle>(HostServiceSlot(service)))
        call(handle);
}

} // namespace

// Works out what an order does to the wire without touching the mast or the sounds; FastTick
// carries out the result. The comparisons rely on the numeric order of the state constants, so
// renumbering those changes which orders are accepted. An order that would change nothing leaves
// action unset.
FloatWireStep FloatWireOrder(int32_t state, int32_t motion)
{
    FloatWireStep s;
    s.state = state;
    if (motion == kWireDeploy) {
        if (state < kWireDeploying) {
            s.action = 13609;
            s.order = 2;
            // A wire running the other way still holds its sound, which has to end before the new
            // one can start.
            s.stopSound = state == kWireRetrieving;
            s.state = kWireDeploying;
        }
    } else if (motion == kWireRetrieve) {
        if (state > kWireRetrieving) {
            s.action = 13610;
            s.order = 1;
            s.stopSound = state == kWireDeploying;
            s.state = kWireRetrieving;
        }
    } else {
        // Any other motion is a stop, and it is issued even when the wire is at rest. A fully
        // deployed or stowed wire keeps that state, as a stop does not leave it part way.
        s.action = 13608;
        s.order = 0;
        s.stopSound = true;
        if (state != kWireDeployed && state != kWireStowed)
            s.state = kWireStopped;
    }
    return s;
}

// Gives -1 when the wire is already where the switch points, or for a position outside 0..2. A
// wire still deploying gets kWireDeploy again at position 0, which FloatWireOrder then turns into
// no action.
int32_t FloatWireSwitchMotion(int32_t position, int32_t state)
{
    if (position == 0)
        return state == kWireDeployed ? -1 : kWireDeploy;
    if (position == 1)
        return state == kWireStopped ? -1 : kWireStop;
    if (position == 2)
        return state == kWireStowed ? -1 : kWireRetrieve;
    return -1;
}

int32_t FloatWireStateOf(double e)
{
    // The ends are matched exactly: an extension of 0.999 counts as stopped part way, not as
    // deployed.
    return e == 1.0 ? kWireDeployed : e == 0 ? kWireStowed : kWireStopped;
}

void ComputeEsmPass(const PassiveDisplayReply& view, double tickTime, int32_t cursor, EsmPass& pass)
{
    // The pass is reused from draw to draw, so both maxima start again from 0. highestBearing is
    // not reset here and has a meaning just while highest is above 0.
    pass.highest = 0;
    pass.alert = 0;
    FadeBearingRows(view, tickTime, pass.drawn, [&pass, cursor](int32_t b, double t, double) {
        if (t > pass.highest) {
            pass.highest = t;
            pass.highestBearing = b;
        }
        if (t > pass.alert && std::abs((b + 360) - (cursor + 360)) <= 5)
            pass.alert = static_cast<int32_t>(t);
    });
}

// Blends each colour channel evenly from dark at entry 0 to bright at entry count - 1. With dark
// 0, bright 200 and count 101, entry 50 gets 100. At most 256 entries are written, and ramp must
// have room for them.
void BuildEsmRamp(uint32_t bright, uint32_t dark, int32_t count, uint32_t* ramp)
{
    for (int32_t i = 0; i < count && i < 256; ++i) {
        uint32_t c = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            const double d = (dark >> shift) & 0xFF, b = (bright >> shift) & 0xFF;
            // The blend stays between the two channel values, so it fits in 8 bits and cannot
            // spill into the next channel. The max avoids a division by zero for a ramp of one
            // entry, which is then dark.
            c |= static_cast<uint32_t>(std::trunc(d + (b - d) * i / std::max(1, count - 1))) << shift;
        }
        ramp[i] = c;
    }
}

EsmDisplayWindow::EsmDisplayWindow(DLLBaseWindow* parent, const char* name, int32_t x, int32_t y, int32_t w, int32_t h, GxLayer3Base* layer)
    : DialWindow(parent, name, x, y, w, h, layer, 0, 0), radius(w / 2.0)
{
    slowTimer = AddTimer(this, kSlowTimer, 2000);
    fastTimer = AddTimer(this, kFastTimer, 500);
}

EsmDisplayWindow::~EsmDisplayWindow()
{
    // The image came from this layer's CreateImage, so it goes back through the same layer.
    if (m_background && layer)
        layer->FreeImage(m_background);
    m_background = nullptr;
    RemoveTimer(fastTimer);
    RemoveTimer(slowTimer);
    EsmSoundCall(DLLSERVICE_SOUND_RELEASE, m_alertTone);
}

void EsmDisplayWindow::SetSensorView(PassiveDisplayReply* v)
{
    view = v;
    // Taking the new view's time as the last tick makes the next FastTick count as paused unless
    // the clock has moved since, so pending orders wait for time to run.
    lastTick = Now();
}

// The sensor view's clock comes first, then the own ship's. With neither, time stands at 0, and
// after the first tick FastTick takes that for a pause.
double EsmDisplayWindow::Now() const
{
    if (view && view->gameTime)
        return *view->gameTime;
    if (own && own->GameTimeRef)
        return *own->GameTimeRef;
    return 0.0;
}

// A missing mast reports state 2, the same as one that is out of use. Callers that have ruled out
// 2 may therefore use the mast pointer without a null test.
int32_t EsmDisplayWindow::MastState(OwnShipMastInterface* mast, double* moving) const
{
    if (moving)
        *moving = 0;
    return mast ? mast->GetState(Now(), moving) : 2;
}

void EsmDisplayWindow::loadMemObjects()
{
    active = true;
    if (!fastTimer)
        fastTimer = AddTimer(this, kFastTimer, 500);
}

void EsmDisplayWindow::unloadMemObjects()
{
    active = false;
    // The handles are zeroed as well as released, or the destructor and StopGoSound would release
    // them a second time. The alert flag goes with its tone.
    for (intptr_t* h : {&m_wireSound, &m_radioSound, &m_esmSound, &m_alertTone}) {
        EsmSoundCall(DLLSERVICE_SOUND_RELEASE, *h);
        *h = 0;
    }
    alerting = false;
}

// Does nothing while a handle is held, so it can be called on each tick without stacking sounds.
// If the start fails the handle stays 0 and the next call tries again.
void EsmDisplayWindow::StartGoSound(intptr_t& handle, const char* name)
{
    if (active && !handle)
        handle = EsmPlay(name, true);
}

// Ends the running sound and plays the stop sound once. With no handle it does nothing, so
// repeated calls stay silent.
void EsmDisplayWindow::StopGoSound(intptr_t& handle, const char* stopName)
{
    if (!handle)
        return;
    EsmSoundCall(DLLSERVICE_SOUND_RELEASE, handle);
    handle = 0;
    if (active && stopName)
        EsmPlay(stopName, false);
}

// Matches the sound to the motion the mast itself reports, which also catches a mast that comes to
// rest without a new order.
void EsmDisplayWindow::AntennaSounds(OwnShipMastInterface* mast, intptr_t& handle, const char* stopName, const char* goName)
{
    if (!mast || !active)
        return;
    double moving = 0;
    mast->GetState(Now(), &moving);
    if (moving == 0 && handle)
        StopGoSound(handle, stopName);
    else if (moving > 0 && !handle)
        StartGoSound(handle, goName);
}

// Runs in a fixed order: pending antenna and wire orders, then the contact line, then the wire's
// read-out and the sounds. Later steps read mast states that the orders may just have changed.
// Returns how many actions it appended.
int32_t EsmDisplayWindow::FastTick(_Action** actions, int32_t* count)
{
    const int32_t before = *count;
    InvalidateThisWin();
    const double now = Now();
    // A clock that has not moved means the game is paused. The request flags then stay set and are
    // served on the first tick after it resumes; a negative lastTick means there is no earlier
    // time to compare.
    const bool paused = lastTick >= 0 && now == lastTick;
    lastTick = now;
    tickGameTime = now;
    if (!paused) {
        // The request and sound fields are references, so the loop clears the window's own flags
        // and swaps its own handles.
        struct MastChange {
            bool& request;
            OwnShipMastInterface* mast;
            int32_t voice, lower, raise;
            intptr_t& sound;
            const char *stop, *go;
        };
        MastChange changes[2] = {{esmRequest, esmMast, 24, 13615, 13614, m_esmSound, "ESM_Ant_Stop.wav", "ESM_Ant_Go.wav"},
                                 {radioRequest, radioMast, 31, 13613, 13612, m_radioSound, "Radio_Ant_Stop.wav", "Radio_Ant_Go.wav"}};
        for (MastChange& m : changes) {
            if (!m.request)
                continue;
            // Cleared before the state is tested, so an antenna that is out of use gets one spoken
            // answer, not one on each tick.
            m.request = false;
            const int32_t state = MastState(m.mast);
            if (state == 2) {
                EsmCrewVoice(m.voice);
                continue;
            }
            // An antenna in state 1 is up and gets the lowering order; otherwise it is raised. The
            // stop must come before the start below, because StartGoSound refuses while the old
            // handle is held.
            m.mast->Order(now, state == 1 ? 1 : 2, 0);
            AddEsm(actions, count, state == 1 ? m.lower : m.raise);
            StopGoSound(m.sound, m.stop);
            StartGoSound(m.sound, m.go);
        }
        if (wireRequest) {
            wireRequest = false;
            if (MastState(wireMast) == 2) {
                EsmCrewVoice(25);
            } else {
                const FloatWireStep s = FloatWireOrder(wireState, wireMotion);
                // No action means the wire is already doing what was asked, so neither the mast
                // nor the sound is disturbed.
                if (s.action) {
                    if (_Action* a = AddEsm(actions, count, s.action))
                        a->operation = s.action == 13608 ? 1 : 0;
                    wireMast->Order(now, s.order, 0);
                    if (s.stopSound)
                        StopGoSound(m_wireSound, "Radio_Flt_Wire_Stop.wav");
                    if (s.state == kWireDeploying || s.state == kWireRetrieving)
                        StartGoSound(m_wireSound, "Radio_Flt_Wire_Go.wav");
                    wireState = s.state;
                }
            }
        }
    }
    double moving = 0;
    // The receiver works just while its antenna is fully up and at rest; during a move the display
    // goes blank and the contact line keeps its dashes.
    esmEnabled = MastState(esmMast, &moving) == 1 && moving == 0;
    contactNumber = 0;
    std::snprintf(esmText, sizeof esmText, "------");
    if (esmEnabled && view && view->contacts) {
        SensorContact* c = view->contacts->FindBest(cursor, 0, 0, 0, 3, -1);
        int32_t level = 0;
        if (c && view->rows && view->previous && view->oldest && view->rowCount && *view->rowCount > 0) {
            const int32_t ring = *view->rowCount, newest = *view->previous;
            // Walks the ring from the row after the oldest to the newest and stops at the first
            // non-zero level at the cursor. With 36 rows, oldest 34 and newest 1, it reads 35, 0
            // and 1. The range test on newest matters: an index outside the ring would never be
            // reached and the loop would not end.
            for (int32_t i = *view->oldest; i != newest && newest >= 0 && newest < ring && level == 0;) {
                i = i + 1 >= ring || i < 0 ? 0 : i + 1;
                const BearingRow& row = view->rows[i];
                // Scales the bearing to the row's bin count: cursor 90 in a row of 720 bins reads
                // bin 180. The cursor must stay within 0..359 for the index to stay inside the
                // row.
                if (!row.bins.empty())
                    level = row.bins[static_cast<size_t>(cursor) * row.bins.size() / 360];
            }
        }
        if (c && level > 20) {
            const char* name = nullptr;
            int32_t classIndex = -1;
            // The class is named once the contact has been held for more than 5 seconds; until
            // then the line can show just the track letter and number.
            if (c->LastSeen - c->FirstSeen > 5 && database) {
                if (const EntityRecord* e = database->Entity(c->TargetIdentity.entityRecord))
                    if (const ClassRecord* k = database->Class(e->classLink)) {
                        name = k->name;
                        classIndex = e->classLink;
                    }
            }
            const int32_t number = c->TrackNumber;
            const char letter = c->TrackSlot ? static_cast<char>(c->TrackSlot) : '?';
            contactNumber = number;
            contactLetter = static_cast<uint8_t>(letter);
            // The record's name may fill its array without a terminator. The copy has one extra
            // zero byte, which ends the string in that case.
            char className[sizeof(ClassRecord::name) + 1] = {};
            if (name)
                std::memcpy(className, name, sizeof(ClassRecord::name));
            // Without a class name and a track number the line keeps its dashes.
            if (name && number > 0)
                std::snprintf(esmText, sizeof esmText, "%c%d:%s", letter, number, className);
            else if (name)
                std::snprintf(esmText, sizeof esmText, "%s", className);
            else if (number > 0)
                std::snprintf(esmText, sizeof esmText, "%c%d", letter, number);
            // Sent again on each tick while a numbered contact is under the cursor. A class index
            // of -1 says that the class is not yet known.
            if (number > 0)
                if (auto send = HostSendActions()) {
                    _Action id{};
                    id.code = 15628;
                    id.target = number;
                    id.value = static_cast<int8_t>(letter);
                    id.count = static_cast<int16_t>(classIndex);
                    send(9110, &id, 1);
                }
        }
        AddEsmSetting(actions, count, 13622, 1, 0, reinterpret_cast<intptr_t>(esmText));
    }
    AddEsmSetting(actions, count, 13603, 2, 0, reinterpret_cast<intptr_t>(&cursor));
    if (wireMast) {
        double wireMoving = 0;
        // A wire out of use reads 0 feet, and its sound is released directly so that no stop sound
        // is played.
        if (MastState(wireMast, &wireMoving) == 2) {
            wireFeet = 0;
            EsmSoundCall(DLLSERVICE_SOUND_RELEASE, m_wireSound);
            m_wireSound = 0;
        } else {
            // The wire at rest turns a running state into its end state, while a stopped wire
            // stays stopped. An order given earlier in this tick must already show as motion here,
            // or the wire would count as fully deployed or stowed at once.
            if (wireMoving == 0) {
                if (wireState == kWireDeploying)
                    wireState = kWireDeployed;
                else if (wireState == kWireRetrieving)
                    wireState = kWireStowed;
                StopGoSound(m_wireSound, "Radio_Flt_Wire_Stop.wav");
            } else {
                StartGoSound(m_wireSound, "Radio_Flt_Wire_Go.wav");
            }
            wireFeet = static_cast<int32_t>(wireMast->GetExtension(now) * 1.0936 * 3);
        }
        AddEsmSetting(actions, count, 13651, 2, 0, reinterpret_cast<intptr_t>(&wireFeet));
    }
    AntennaSounds(radioMast, m_radioSound, "Radio_Ant_Stop.wav", "Radio_Ant_Go.wav");
    AntennaSounds(esmMast, m_esmSound, "ESM_Ant_Stop.wav", "ESM_Ant_Go.wav");
    return *count - before;
}

// Either antenna is enough: the radio mast fully up with the boat no deeper than periscope depth,
// or the floating wire at the surface.
bool EsmDisplayWindow::RadioReception() const
{
    double moving = 0;
    const bool radio = own && MastState(radioMast, &moving) == 1 && moving == 0 && own->Depth <= own->PeriscopeDepth;
    bool wire = false;
    if (wireMast && MastState(wireMast) != 2 && wireMast->GetLength() > 0) {
        const double now = Now();
        // The wire's antenna floats at the surface once a third of it is out.
        const double out = wireMast->GetExtension(now);
        // The depth in feet is divided by 3.2808 and negated to give metres below the surface. At
        // 100 feet that is -30.5; a wire height of 30 brings it to -0.5, inside the accepted band
        // of -2 to 0. Without an own ship, -100 rules reception out.
        const double depth = own ? -own->Depth / (1.0936 * 3) + wireMast->GetHeight(now) : -100;
        wire = out >= 0.33 && depth >= -2 && depth <= 0;
    }
    return radio || wire;
}

// Lists the radio messages that have arrived since the last tick. shown counts how much of the
// message list has been dealt with; a refill lists that same part again from the start and needs
// no reception.
int32_t EsmDisplayWindow::SlowTick(_Action** actions, int32_t* count)
{
    const int32_t before = *count;
    if (RadioReception() || refill) {
        const int32_t listed = messages ? std::max(0, messages->MessageCount()) : 0;
        int32_t n;
        if (refill) {
            n = std::min(shown, listed);
            shown = 0;
        } else {
            // The list may have shrunk (a new mission's list): nothing new then.
            n = std::max(0, listed - shown);
        }
        // This setting is sent before and after the messages, so a tick with reception appends two
        // actions even with no news. That is why more than two, further down, means that something
        // was listed.
        AddEsmSetting(actions, count, 13644, 2, readyPending ? 1 : 0, 0);
        readyPending = 0;
        int32_t colour = -1;
        for (int32_t i = shown; i < shown + n && messages; ++i) {
            const char* text = messages->MessageText(i);
            // A message without text or with a value of 0 or less is passed over but still counts
            // as shown, and it uses up no colour.
            if (!text || messages->MessageValue(i) <= 0)
                continue;
            colour = (colour + 1) % 3;
            if (_Action* a = AddEsmSetting(actions, count, 13611, 5, 0, reinterpret_cast<intptr_t>(text)))
                a->data = kTrafficColours[colour];
            if (_Action* a = AddEsmSetting(actions, count, 13611, 5, 0, reinterpret_cast<intptr_t>("\n*****************")))
                a->data = kTrafficColours[colour];
            // On the first tick of a game loaded from a save, the messages are listed but not sent
            // on.
            if (!(fromSave && firstSlowTick))
                if (auto send = HostSendActions()) {
                    _Action line{};
                    line.code = 13630;
                    line.data = reinterpret_cast<intptr_t>(text);
                    send(9110, &line, 1);
                }
        }
        AddEsmSetting(actions, count, 13644, 2, refill ? 0 : 1, 0);
        // Taking the listed count also lowers shown when the list has shrunk. With 8 shown and a
        // new list of 3 nothing is listed now, and the fourth message to arrive counts as new.
        shown = refill ? n : listed;
        if (*count - before > 2)
            readyPending = 1;
    }
    refill = false;
    firstSlowTick = false;
    return *count - before;
}

int32_t EsmDisplayWindow::WMTimer(TimerInfo* timer, _Action** actions, int32_t* count)
{
    // Timers other than the slow one, and a null timer, run the fast tick.
    if (timer && timer->id == kSlowTimer)
        return SlowTick(actions, count);
    return FastTick(actions, count);
}

void EsmDisplayWindow::DrawWindow(GxImage3* target)
{
    GxImage3* image = GetClippingImage(target);
    if (!layer || !image)
        return;
    layer->PushDrawState();
    // The first draw saves what lies under the dial. This has to happen before anything is drawn
    // here, or the strokes would become part of the background that each later draw restores.
    if (!m_background) {
        m_background = layer->CreateImage(width, height, 16, 1, nullptr);
        if (m_background)
            layer->DrawImage(image, 0, 0, width, height, m_background, 0, 0, false, 1.0f);
    }
    if (m_background)
        layer->DrawImage(m_background, 0, 0, width, height, image, 0, 0, false, 1.0f);
    const double cx = width / 2.0, cy = height / 2.0;
    if (esmEnabled && view) {
        ComputeEsmPass(*view, tickGameTime, cursor, pass);
        layer->SetPenWidth(2);
        for (int32_t b = 0; b < 360; ++b) {
            if (pass.drawn[b] <= 0)
                continue;
            // Compass bearings run clockwise from north, so 90 - b turns them into the usual
            // angle, and the sine is subtracted because screen y grows downwards. Bearing 0 gives
            // cosine 0 and sine 1: straight up.
            const double a = (90 - b) / kEsmDegrees, c = std::cos(a), s = std::sin(a);
            // Levels above 100 share the last colour used, so the ramp needs at least 101 entries.
            layer->SetForegroundColor(LayerColourOf(ramp[std::min(pass.drawn[b], 100)]));
            layer->DrawLine(image, static_cast<int32_t>(cx + inner * c), static_cast<int32_t>(cy - inner * s), static_cast<int32_t>(cx + outer * c),
                            static_cast<int32_t>(cy - outer * s));
        }
    } else {
        // An empty pass lets the meter fall to 0 and ends the alert tone once the receiver is off.
        pass = EsmPass{};
    }
    if (meter)
        meter->SetLevel(pass.highest);
    if (pass.alert > 0) {
        // The tone is created on the first alert and its handle kept; a later alert just starts it
        // again. If it could not be created, alerting stays false and the next draw tries again.
        if (!m_alertTone)
            m_alertTone = active ? EsmPlay("Radio_ESM.WAV", true) : 0;
        else if (!alerting)
            EsmSoundCall(DLLSERVICE_SOUND_START, m_alertTone);
        if (auto volume = reinterpret_cast<DLLServiceSoundVolume>(HostServiceSlot(DLLSERVICE_SOUND_VOLUME)); volume && m_alertTone)
            volume(m_alertTone, pass.alert);
        alerting = m_alertTone != 0;
    } else if (alerting) {
        EsmSoundCall(DLLSERVICE_SOUND_STOP, m_alertTone);
        alerting = false;
    }
    // The cursor wedge: tip 15 pixels inside the rim, base on the rim 5 degrees either side.
    const double r = radius, wc = width / 2.0;
    auto at = [&](double bearing, double rr) {
        const double a = bearing / kEsmDegrees;
        return GxPoint{static_cast<int32_t>(wc + rr * std::sin(a)), static_cast<int32_t>(wc - rr * std::cos(a))};
    };
    // The tip is repeated as the fourth point, which closes the outline and lets the fill below
    // take its three edges as pairs k and k + 1. Bearings past 360 or below 0 need no wrapping for
    // sine and cosine.
    const GxPoint wedge[4] = {at(cursor, r - 15), at(cursor + 5, r), at(cursor - 5, r), at(cursor, r - 15)};
    double moving = 0;
    // The wedge is filled just when the receiver can be used; its outline is drawn in either case.
    if (MastState(esmMast, &moving) == 1 && moving == 0) {
        layer->SetPenWidth(1);
        layer->SetForegroundColor(LayerColourOf(contactNumber ? 0x1879FF : cursorColour));
        const int32_t top = std::min({wedge[0].y, wedge[1].y, wedge[2].y}), bottom = std::max({wedge[0].y, wedge[1].y, wedge[2].y});
        // Fills the triangle row by row, from the leftmost to the rightmost edge crossing. An edge
        // from (0, 0) to (10, 20) crosses row 10 at x = 5. One span per row is enough because a
        // triangle has no hollows.
        for (int32_t y = top + 1; y < bottom; ++y) {
            double lo = 1e9, hi = -1e9;
            for (int k = 0; k < 3; ++k) {
                const GxPoint p = wedge[k], q = wedge[k + 1];
                if ((p.y <= y && q.y >= y) || (q.y <= y && p.y >= y)) {
                    // A level edge has no height to divide by, so its first point's x is used.
                    const double x = p.y == q.y ? p.x : p.x + (q.x - p.x) * static_cast<double>(y - p.y) / (q.y - p.y);
                    lo = std::min(lo, x);
                    hi = std::max(hi, x);
                }
            }
            if (lo <= hi)
                layer->DrawLine(image, static_cast<int32_t>(lo), y, static_cast<int32_t>(hi), y);
        }
    }
    layer->SetPenWidth(1);
    layer->SetForegroundColor(LayerColourOf(cursorColour));
    // Drawn after the fill, so the outline stays visible in the cursor colour when a contact
    // changes the fill.
    layer->DrawPolyline(image, wedge, 4);
    layer->PopDrawState();
}

bool EsmDisplayWindow::WithinDial(GxPoint p) const
{
    const double dx = p.x - width / 2.0, dy = p.y - width / 2.0;
    // A point exactly on the rim counts as inside.
    return std::sqrt(dx * dx + dy * dy) <= radius;
}

int32_t EsmDisplayWindow::WMMouseLeave(DLLBaseWindow* entered, _Action** actions, int32_t* count)
{
    // Saved before the base class handles the event, so it holds the button state from the moment
    // the mouse left.
    pressedKept = pressed;
    return DisplayWindow::WMMouseLeave(entered, actions, count);
}
