// The motion-analysis crew: every third tick it splits stale merges, merges tracks of one
// platform, drops tracks whose platform is gone and solves each track with new detections from
// the platform's true motion, erred by the crew's skill and the geometry.
#include <algorithm>
#include <cmath>
#include <vector>

#include "simshared/motion/MotionModel.h"
#include "stations/Vantrel/ContactSolutionModel.h"

using tma::Point;

namespace {

using CrewRecord = ContactSolutionModel::Shown;

// Where the line a x + b y = c crosses the record's bearing line (its own position when ranged).
// False when the lines are parallel: the crew keeps what it had.
bool CrossBearingLine(double a, double b, double c, const CrewRecord& r, Point* out)
{
    // A measured range fixes the point by itself, so the line a, b, c plays no part and parallel
    // lines cannot occur.
    if (r.range > 0) {
        *out = tma::Polar(r.own, r.bearing, r.range);
        return tma::Finite(*out);
    }
    // The bearing line: cos(t) x - sin(t) y = cos(t) x0 - sin(t) y0.
    const double s = std::sin(r.bearing * tma::kRadians), k = std::cos(r.bearing * tma::kRadians);
    const double c2 = k * r.own.x - s * r.own.y;
    // Cramer's rule with the bearing line as second row (k, -s). For the line y = 5 (0, 1, 5) and
    // bearing 45 from the origin, c2 is 0 and det is -0.707, which gives x = 5 and y = 5.
    const double det = a * -s - b * k;
    // The limit grows with a and b, because a is -2 times the slope and gets very large for
    // courses near north or south.
    if (std::fabs(det) < 1e-12 * (std::fabs(a) + std::fabs(b) + 1))
        return false;
    *out = {(c * -s - b * c2) / det, (a * c2 - k * c) / det};
    return tma::Finite(*out);
}

// Course and speed from where the course line crosses the bearing lines between the tail record
// and the head record. Bearings come as beam centres, so two crossings alone can put the speed
// knots off: the distance along the line is fitted against time over up to kMaxCrossings of them,
// the line held through the crew's position at the present time.
constexpr size_t kMaxCrossings = 64;

// Head and tail are the contact's places at the times of the head and tail records, in world
// metres.
struct LineFit {
    Point head, tail;
    double knots = 10;
};

// The line a, b, c must run through position along course. False means no usable fit, and the
// contents of fit must then not be used.
bool FitCrossings(Point position, double now, double course, double a, double b, double c, const std::vector<CrewRecord>& shown,
                  const CrewRecord& tailRecord, const CrewRecord& headRecord, LineFit* fit)
{
    Point head, tail;
    // Both ends must cross even though the fit normally replaces these two points; a parallel
    // bearing line at either end rejects the whole attempt.
    if (!CrossBearingLine(a, b, c, headRecord, &head) || !CrossBearingLine(a, b, c, tailRecord, &tail))
        return false;
    const double ux = std::sin(course * tma::kRadians), uy = std::cos(course * tma::kRadians);
    const double t0 = tailRecord.mid, t1 = headRecord.mid;
    size_t inSpan = 0;
    for (const CrewRecord& r : shown)
        inSpan += r.mid >= t0 && r.mid <= t1 ? 1 : 0;
    // Rounded up so that no more than kMaxCrossings records are used: 200 in the span give a
    // stride of 4 and 50 crossings, while 64 give a stride of 1.
    const size_t stride = std::max<size_t>(1, (inSpan + kMaxCrossings - 1) / kMaxCrossings);
    double stt = 0, sts = 0;
    size_t seen = 0;
    for (const CrewRecord& r : shown) {
        // The counter moves only for records inside the span, as the time tests come first; the
        // stride therefore counts the same records as inSpan.
        if (r.mid < t0 || r.mid > t1 || seen++ % stride != 0)
            continue;
        Point x;
        if (!CrossBearingLine(a, b, c, r, &x))
            continue;
        // Time and distance are both measured from the present position, so the fit needs only a
        // slope. Points 500 m back at -100 s and 1000 m back at -200 s give sts 250000 over stt
        // 50000, or 5 m/s.
        const double t = r.mid - now, s = (x.x - position.x) * ux + (x.y - position.y) * uy;
        stt += t * t;
        sts += t * s;
    }
    if (!(stt > 1e-6)) {
        // Every record at the present time: the two crossings as they are.
        fit->head = head;
        fit->tail = tail;
        const double d = tma::Distance(tail, head), dt = t1 - t0;
        // A nautical mile is taken as 2000 yards, hence 0.0005; 5 m/s comes to about 9.8 knots.
        // Without distance or time between the ends, 10 knots stands in.
        fit->knots = d != 0 && dt > 0 ? d / dt * tma::kYardsPerMetre * 0.0005 * 3600 : 10;
        return true;
    }
    const double speed = sts / stt; // metres a second along the course
    fit->head = {position.x + ux * speed * (t1 - now), position.y + uy * speed * (t1 - now)};
    fit->tail = {position.x + ux * speed * (t0 - now), position.y + uy * speed * (t0 - now)};
    // The sign is dropped here but kept in head and tail: when the contact really moves against
    // the assumed course, tail to head points the other way, and the caller takes its course from
    // them.
    fit->knots = speed != 0 ? std::fabs(speed) * tma::kYardsPerMetre * 0.0005 * 3600 : 10;
    return tma::Finite(fit->head) && tma::Finite(fit->tail) && std::isfinite(fit->knots);
}

// Sensors that measure no course give -1 or the bearing's reciprocal: no sign of a manoeuvre.
bool HasCourse(const CrewRecord& r)
{
    // On bearing 90 a course of 270 is just the reciprocal and does not count, while 240 differs
    // by 30 and does.
    return r.course >= 0 && std::fabs(tma::BearingDifference(r.course, tma::Wrap360(r.bearing + 180))) > 0.5;
}

// The smallest angle between two directions from their raw difference: 350 gives 10, and -190
// gives 170.
double Fold180(double d)
{
    d = std::fabs(std::fmod(d, 360.0));
    return d > 180 ? 360 - d : d;
}

} // namespace

// A pass makes at most one change to the tracks, a split, a merge or a drop, and then returns,
// since the list it walks no longer holds. Solving starts only when none of these was due, and
// uses the platform's true motion to place the error.
void ContactSolutionModel::CrewPass(std::vector<_Action>& out)
{
    // The crew parameter is a percentage, held between 0.1 and 1. At 1 the error factor further
    // down becomes zero.
    double skill = CrewParam() * 0.01;
    if (skill < 0.1 || !config)
        skill = 0.1;
    skill = std::min(skill, 1.0);
    RebuildContactList();

    // A merged member that followed another platform: the game splits the track again.
    for (ContactTrackInterface* t : tracks) {
        for (int32_t j = 0, n = t->MergedCount(); j < n; ++j) {
            if (t->MergedEntityId(j) != t->EntityId()) {
                contactSelected = mergeSelected = 0;
                Append(out, 13406, 0, reinterpret_cast<intptr_t>(t));
                return;
            }
        }
    }
    // Two tracks of one platform become one.
    for (size_t i = 0; i < tracks.size(); ++i) {
        for (size_t j = i + 1; j < tracks.size(); ++j) {
            if (tracks[i]->EntityId() != tracks[j]->EntityId())
                continue;
            selected = static_cast<int32_t>(i);
            contactSelected = 1;
            // The merge list depends on the selection, so it is rebuilt only after selected is
            // set. It leaves out track i, and as j is greater than i, entry j moves down by one:
            // tracks 1 and 3 give merge index 2.
            RebuildMergeList();
            mergeIndex = static_cast<int32_t>(j) - 1;
            mergeSelected = 1;
            Merge(out);
            return;
        }
    }
    if (!contactSelected) {
        selected = 0;
        contactSelected = 1;
        listsStale = 1;
    }
    // A track whose platform is gone is dropped.
    for (size_t i = 0; i < tracks.size(); ++i) {
        if (tracks[i]->EntityId() >= 0)
            continue;
        // Drop works on the selected track, so the selection is lent to the lost one and then put
        // back. With 3 selected and 1 dropped, the old selection is now at 2.
        const int32_t keep = selected;
        tracks[i]->MarkEntity();
        selected = static_cast<int32_t>(i);
        Drop(out);
        selected = static_cast<int32_t>(i) < keep ? keep - 1 : keep;
        return;
    }

    const double now = Now();
    const Point own = Own();
    const double start = tma::WindowStart(now, window);
    const ContactTrackInterface* selectedTrack = SelectedTrack();
    std::vector<ContactDetection>& records = crewRecords;
    std::vector<CrewRecord>& shown = crewShown;
    for (ContactTrackInterface* t : tracks) {
        const ContactSolutionRecord stored = t->Solution();
        // A requested recompute solves the selected track even without new detections.
        bool news = t == selectedTrack && crewRecompute;
        int32_t count = 0, lists = 0;
        shown.clear();
        bool ranged = false;
        for (int32_t list = 0; list < kSensorLists; ++list) {
            const int32_t n = t->Detections(list, nullptr, 0);
            if (n <= 0)
                continue;
            records.resize(static_cast<size_t>(n));
            // The second call may answer a different count than the first; the smaller one keeps
            // the reads inside the buffer.
            const int32_t got = std::min(n, t->Detections(list, records.data(), n));
            // A flagged first record is skipped only when another one follows it.
            const int32_t first = records[0].flag != 0 && got > 1 ? 1 : 0;
            // SetSolution stamps the solution with the present time, so a track is taken up again
            // only when its first kept record is later than its last solution.
            if (got > first && records[static_cast<size_t>(first)].latest > stored.time)
                news = true;
            // All kept records count, even those before the window, while lists counts only sensor
            // lists with a record inside it.
            count += got - first;
            bool inWindow = false;
            for (int32_t i = first; i < got; ++i) {
                const ContactDetection& d = records[static_cast<size_t>(i)];
                const CrewRecord r{(d.latest + d.first) * 0.5, d.bearing, d.range, {d.ownX, d.ownY}, list, d.course};
                shown.push_back(r);
                if (r.mid > start) {
                    inWindow = true;
                    ranged = ranged || r.range > 0;
                }
            }
            lists += inWindow ? 1 : 0;
        }
        // Platform id 0 is not dropped above, but it is not solved either.
        if (!news || t->EntityId() <= 0 || !host.entityField)
            continue;
        const auto* field = reinterpret_cast<const EntityIdField*>(host.entityField(t->EntityId()));
        if (!field || !field->motion)
            continue;
        Point truth;
        double z = 0;
        field->motion->GetPosition(now, &truth.x, &truth.y, &z);
        const double heading = field->motion->GetHeading(now);
        const double trueBearing = tma::Bearing(own, truth);
        const double trueRange = tma::Distance(own, truth) * tma::kYardsPerMetre;

        double earliest = now, latest = 0;
        // g is the newest record and m the earliest in the window; they become the head and tail
        // of the fit. recent is the earliest of the last 480 s.
        const CrewRecord *g = nullptr, *m = nullptr, *recent = nullptr;
        bool manoeuvre = false, recentManoeuvre = false;
        for (const CrewRecord& r : shown) {
            if (r.mid >= latest) {
                latest = r.mid;
                g = &r;
            }
            earliest = std::min(earliest, r.mid);
            if (r.mid > start && (!m || r.mid < m->mid))
                m = &r;
            if (r.mid > now - 480 && (!recent || r.mid < recent->mid))
                recent = &r;
            if (r.mid > start && HasCourse(r)) {
                const double d = std::fabs(r.course - heading);
                // The upper limit handles north: 359.5 against 0.5 differs by 359 and is no
                // manoeuvre.
                if (d > 2 && d < 358) {
                    manoeuvre = true;
                    recentManoeuvre = recentManoeuvre || r.mid > now - 600;
                }
            }
        }
        // Detections from before a turn do not lie on the present straight course, so the span
        // shrinks to the last 480 s, or to the newest record alone.
        if (manoeuvre)
            m = recent ? recent : g;
        if (!m)
            m = g;
        if (!g)
            break;

        // Own-ship legs over the time the detections span, one track point every 300 s.
        int32_t legs = 1, run = 0;
        const int32_t slots = block.trackSlots ? *block.trackSlots : 0;
        if (block.trackNewest && block.trackStop && block.trackPoints && slots > 0) {
            int32_t index = *block.trackNewest, stop = *block.trackStop;
            double counted = 0;
            Point previous = own;
            // The track is a ring walked backwards from the newest point, wrapping from 0 to the
            // last slot. The step limit ends the walk even if the stop index is never met.
            for (int32_t step = 0; step < slots && index != stop && index >= 0 && index < slots; ++step) {
                const Point p{block.trackPoints[2 * index], block.trackPoints[2 * index + 1]};
                counted += 300;
                index = index == 0 ? slots - 1 : index - 1;
                const double leg = static_cast<int32_t>(tma::Bearing(p, previous));
                const double d = std::fabs(leg - OwnHeading());
                if (d > 2 && d < 358) {
                    // A leg counts only after more than two intervals in a row on the present
                    // heading, so several points within one turn add a single leg.
                    if (run > 2)
                        ++legs;
                    run = 0;
                } else {
                    ++run;
                }
                previous = p;
                // Own-ship movement before the earliest detection says nothing about this contact,
                // so the walk ends there.
                if (now - counted < earliest)
                    break;
            }
        }

        double course = 0, speed = 0, range = trueRange;
        Point position, head;
        // One detection cannot give a motion: the contact is assumed to close along its bearing at
        // 10 knots, at the measured range or else 10000 yards.
        if (count < 2) {
            course = tma::Wrap360(m->bearing + 180);
            range = m->range > 0 ? m->range * tma::kYardsPerMetre : 10000.0;
            speed = 10;
            position = head = tma::PolarYards(own, m->bearing, range);
        } else {
            bool solved = false;
            // The huge value only lets the loop start. Up to ten draws are made until the speed is
            // 40 knots or less.
            speed = 1e9;
            for (int attempt = 0; attempt < 10 && speed > 40; ++attempt) {
                double zeta = lists < 2 ? 10 : 0;
                if (recentManoeuvre)
                    zeta += 7;
                if (ranged)
                    zeta -= 7;
                // Own-ship legs and more detections reduce the error. One sensor list, one leg and
                // 40 detections give 10 - 2 = 8; at skill 0.5, e * f is 0.04, so the range error
                // reaches 25 * 0.04, the whole true range, and the course error its cap of 45
                // degrees.
                const double a = std::clamp(zeta - 2.0 * (legs - 1) - 0.05 * count, 0.0, 10.0);
                const double e = 0.1 * a, f = 0.1 * (1 - skill);
                const int r1 = random.Next();
                double dr = trueRange * (random.Next() % 26) * e * f;
                if (!recentManoeuvre)
                    dr = std::min(dr, std::fabs(plot.range - trueRange));
                range = r1 % 2 ? trueRange - dr : trueRange + dr;
                const int r2 = random.Next();
                double dc = std::min((random.Next() % 10) * e * f * 360, 45.0);
                // Without a recent turn the course error may not exceed that of the stored
                // solution, so repeated passes do not make the course worse.
                if (!recentManoeuvre)
                    dc = std::min(dc, Fold180(stored.course - heading));
                course = tma::Wrap360(r2 % 2 ? heading - dc : heading + dc);
                if (course == 0)
                    course = 0.001;
                position = tma::PolarYards(own, trueBearing, range);
                Point q = tma::PolarYards(position, course, 10000);
                // The slope divides by the difference in x, so a line running exactly north or
                // south is tilted slightly.
                if (q.x == position.x)
                    q.x += 0.1;
                const double slope = (q.y - position.y) / (q.x - position.x);
                // The line y = slope * x + n, doubled and put in the form a x + b y = c.
                const double la = -2 * slope, lb = 2, lc = 2 * position.y - 2 * slope * position.x;
                LineFit fit;
                if (!FitCrossings(position, now, course, la, lb, lc, shown, *m, *g, &fit)) {
                    solved = false;
                    // Another draw is not tried. The track keeps its old solution and its old
                    // time, so a later pass can take it up again.
                    break;
                }
                solved = true;
                head = fit.head;
                // The fitted ends replace the drawn course, which also turns it around when the
                // fit ran backwards. Ends sharing an x or a y leave the drawn course.
                if (head.x != fit.tail.x && head.y != fit.tail.y)
                    course = tma::Bearing(fit.tail, head);
                speed = fit.knots;
            }
            if (!solved)
                continue;
            // All ten draws were too fast, so a plain 20 knots is stored.
            if (speed > 40)
                speed = 20;
        }
        if (!tma::Finite(position) || !std::isfinite(course) || !std::isfinite(speed) || !std::isfinite(range) ||
            !std::isfinite(trueBearing))
            continue;
        // Range is worked in yards here but stored in metres; the position is already in metres.
        t->SetSolution(now, position.x, position.y, 0, trueBearing, range * tma::kMetresPerYard, course, speed);
        // The plot shows one track, so only the selected one's solution is copied there and sent
        // to the widgets.
        if (t == selectedTrack) {
            plot.bearing = trueBearing;
            plot.range = range;
            plot.course = course;
            plot.speed = speed;
            plot.reference = position;
            plot.referenceTime = now;
            plot.head = tma::Finite(head) ? head : position;
            SendReadouts(out, true, true, true, true);
            SendFiringSolution(out);
        }
    }
    // Reached only by a pass that got as far as solving; one that returned early for a split,
    // merge or drop leaves the request standing for the next.
    crewRecompute = 0;
}
