// The goal words on the script interpreter, the structure check of goal texts, and the vocabulary.
#include "Velmora/goals/GoalExpression.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>

#include "Velmora/goals/GoalManager.h"
#include "platform/Paths.h"
#include "stations/StationPublic.h"

namespace {

// Order follows the GoalFunction enum, whose last value sizes the array. A name left out would
// leave a null at the end, and IsGoalFunctionName would pass it to strcmp.
const char* const kGoalFunctions[kGoalFunctionCount] = {
    "UserAction", "CompletedGoal", "PlatformDamage", "CounterDetect", "Attack", "LaunchedSeals",
    "LaunchedDSRV", "LaunchedUUV", "UserOrder", "Detect", "TimeSinceGoalTriggered", "IsDetectionHeldNow",
};

// Looked up from the front by exact spelling, so the entries need no sorting. Names with spaces,
// such as "Raise Periscope", can reach ActionFromString only as a quoted literal, because a bare
// word ends at white space.
const UserActionName kUserActions[] = {
    {"UserOrderedDepth", 13704}, {"UserOrderedSpeed", 13705}, {"UserOrderedCourse", 13706},
    {"UserOrderedRudder", 13707}, {"EmergencyBlow", 13700}, {"Ventilate", 13701}, {"MBTVents", 13702},
    {"ChargeAir", 13703}, {"EngineOrder", 13708}, {"StreamPortTA", 13709}, {"StreamStarboardTA", 13710},
    {"RetrievePortTA", 13711}, {"RetrieveStarboardTA", 13712}, {"OffPortTA", 13713}, {"OffStarboardTA", 13714},
    {"RiginBowPlanes", 13715}, {"MarkPeriscopeTarget", 13805}, {"BBAssignTracker", 10000}, {"BBUseTA", 10300},
    {"BBUseHull", 10400}, {"BBUseSphere", 10500}, {"BBCenterNorth", 11100}, {"BBCenterSouth", 11200},
    {"NBDesignateTarget", 12006}, {"NBAssignTracker", 12020}, {"NBUseTA", 12001}, {"NBUseHull", 12002},
    {"NBUseSphere", 12003}, {"NBNextProfile", 12007}, {"NBPrevProfile", 12008}, {"DMNUseTA", 12100},
    {"DMNUseSphere", 12101}, {"DMNUseHull", 12119}, {"DMNAddTurns", 12102}, {"DMNSubTurns", 12103},
    {"DMNTurnsRocker", 12104}, {"ACTMark", 13201}, {"ACTDesignate", 13202}, {"ACTTrackReview", 13217},
    {"ACTSingleToggle", 13238}, {"ACTTransmit", 13239}, {"INCPTMark", 13312}, {"VantrelEnterSoln", 13404},
    {"VantrelMergeSoln", 13405}, {"VantrelDropSoln", 13407}, {"VantrelSplitSoln", 13406},
    {"VantrelCenterOnRuler", 13403}, {"VantrelZoomIn", 13408}, {"VantrelZoomOut", 13409},
    {"VantrelBRGLock", 13410}, {"VantrelCRSLock", 13411}, {"VantrelSPDLock", 13412}, {"VantrelRNGLock", 13413},
    {"RADARMark", 13501}, {"RADIOMark", 13601}, {"RADIOTransmit", 13604}, {"RADIOStopWire", 13608},
    {"RADIOStreamWire", 13609}, {"RADIORetrieveWire", 13610}, {"RADIORaiseRadio", 13612},
    {"RADIOLowerRadio", 13613}, {"RADIORaiseESM", 13614}, {"RADIOLowerESM", 13615},
    {"ToggleSnorkelMast", 13716}, {"ToggleSnorkelValue", 13717}, {"TogglePortDiesel", 13718},
    {"ToggleStarboardDiesel", 13719}, {"EmergencyBlowBOW", 13720}, {"EmergencyBlowStern", 13721},
    {"STREAMPORTSTARTOGGLE", 13722}, {"BACKEMERGENCY", 13735}, {"BACKFULL", 13736}, {"BACKTWOTHIRDS", 13737},
    {"BACKONETHIRD", 13738}, {"STOP", 13739}, {"AHEADONETHIRD", 13740}, {"AHEADTWOTHIRDS", 13741},
    {"AHEADSTD", 13742}, {"AHEADFLANK", 13744}, {"TASTREAM", 13745}, {"TAOFF", 13746}, {"TARETRIEVE", 13747},
    {"AHEADFULL", 13743}, {"SETTOPORTTA", 13757}, {"SETTOSTARTA", 13758}, {"SETTOTA", 13759},
    {"Raise Periscope", 13812}, {"Lower Periscope", 13813}, {"Go To ACTIVESONAR", 9010},
    {"Go To ACTVINTCPT", 9020}, {"Go To DEMON", 9030}, {"Go To SONARBROAD", 9040}, {"Go To SONARNARROW", 9050},
    {"Go To SSP", 9060}, {"Go To STADIMETER", 9070}, {"Go To SCOPE", 9080}, {"Go To TARGETDISPLAY", 9090},
    {"Go To LAUNCHPANEL", 9100}, {"Go To RADIO", 9110}, {"Go To RADAR", 9120}, {"Go To VANTREL", 9130},
    {"Go To DROVASK", 9140}, {"Go To ORDWAIN", 9150}, {"Go To NAV", 9160}, {"Go To ENTVIEW", 9170},
    {"Go To FC_INVENTORY", 9180}, {"Go To CM_LAUNCHPANEL", 9190}, {"Go To GLIMMARK", 9200},
    {"BB Select Array", 11502}, {"BB SET TOP TO SHORT", 10010}, {"BB SET TOP TO INTERMEDIATE", 10020},
    {"BB SET TOP TO LONG", 10030}, {"BB SET BOTTOM TO SHORT", 10050}, {"BB SET BOTTOM TO INTERMEDIATE", 10060},
    {"BB SET BOTTOM TO LONG", 10070}, {"NB Display Signature", 12018}, {"Vantrel Select Track", 13430},
    {"FC Assign Tube", 14100}, {"FC Fire Tube", 15633}, {"FC Open Muzzle", 15636}, {"FC Flood", 15637},
};
constexpr int kUserActionCount = static_cast<int>(sizeof kUserActions / sizeof kUserActions[0]);
// Holds the table to the count that the header states; adding a name means changing both.
static_assert(kUserActionCount == 121);

// The cast is unchecked: a script that uses goal words must be run with a GoalEventContext, never
// with a plain ScriptRunContext.
GoalEventContext& GoalContextOf(ScriptRunContext& context) { return static_cast<GoalEventContext&>(context); }

// Arguments are truncated to integers; a value outside the 32-bit range means no entity or goal.
int32_t GoalIntArgument(double value)
{
    // The limits lie one beyond the int32 range because truncation comes after the test:
    // 2147483647.9 passes and becomes 2147483647, while 2147483648.0 is turned away. Writing the
    // test as a negation also catches NaN, for which both comparisons are false.
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

void GoalWordOn(ScriptRunContext&, ScriptStack& stack) { stack.Push(1.0); }
void GoalWordOff(ScriptRunContext&, ScriptStack& stack) { stack.Push(0.0); }

void GoalWordUserAction(ScriptRunContext& context, ScriptStack& stack)
{
    const _Action* a = GoalContextOf(context).userAction;
    // -1 stands for an event without a player action; the codes in kUserActions are all positive.
    stack.Push(a ? a->code : -1.0);
}

void GoalWordCompletedGoal(ScriptRunContext& context, ScriptStack& stack)
{
    // The values come off the stack last first, so the goal is popped before the mission. Keep the
    // pops as separate statements: C++ does not fix the order in which call arguments are
    // evaluated.
    const int32_t goal = GoalIntArgument(stack.Pop());
    const int32_t mission = GoalIntArgument(stack.Pop());
    GoalManager* m = GoalContextOf(context).manager;
    stack.Push(m && m->CompletedGoal(mission, goal) ? 1.0 : 0.0);
}

void GoalWordActionFromString(ScriptRunContext&, ScriptStack& stack)
{
    // The popped number is a handle that the stack turns back into text; a value without text
    // gives -1, like an unknown name.
    const char* name = stack.Text(stack.Pop());
    stack.Push(name ? UserActionCode(name) : -1.0);
}

void GoalWordTimeSince(ScriptRunContext& context, ScriptStack& stack)
{
    const int32_t id = GoalIntArgument(stack.Pop());
    GoalManager* m = GoalContextOf(context).manager;
    // A negative time means the goal has not fired, and a missing manager is folded into the same
    // case, which is why m can be used unchecked below. A goal fired at 40 gives 60 when the clock
    // reads 100; one fired at 0 still counts as fired.
    const double fired = m ? m->GetGoalTriggerTime(id) : -1.0;
    stack.Push(fired < 0 ? -1.0 : m->Now() - fired);
}

void GoalWordGoalTriggered(ScriptRunContext& context, ScriptStack& stack)
{
    // Firing reaches outside the script, so a run whose stack has already faulted must not get
    // that far on a condition computed from bad operands. This word is a statement and pushes no
    // result.
    if (stack.Faulted())
        return;
    GoalEventContext& c = GoalContextOf(context);
    if (c.manager && c.goal)
        c.manager->FireGoal(*c.goal, c.subject, false, -1.0);
}

void GoalWordPlatformDamage(ScriptRunContext& context, ScriptStack& stack)
{
    const int32_t id = GoalIntArgument(stack.Pop());
    GoalManager* m = GoalContextOf(context).manager;
    // Without a manager the result is 100, not the 0 or -1 that the other words fall back to.
    stack.Push(m ? m->PlatformDamage(id) : 100.0);
}

void GoalWordCounterDetect(ScriptRunContext& context, ScriptStack& stack)
{
    const int32_t b = GoalIntArgument(stack.Pop());
    const int32_t a = GoalIntArgument(stack.Pop());
    GoalEventContext& c = GoalContextOf(context);
    // The current event is tried first, in the order given: with firstId 70 and secondId 80,
    // asking for 70 and 80 matches here, while 80 and 70 goes on to the manager's remembered
    // pairs.
    bool seen = a == c.firstId && b == c.secondId;
    if (!seen && c.manager)
        seen = c.manager->HasDetectionPair(a, b);
    // The event's own pair is remembered whatever pair was asked for, so evaluating the word has a
    // side effect. Both ids must be set, since a pair with -1 in second place is the form Detect
    // uses. Doing this after the look-up keeps it from influencing the present answer.
    if (c.manager && c.firstId != -1 && c.secondId != -1)
        c.manager->RememberDetectionPair(c.firstId, c.secondId);
    stack.Push(seen ? 1.0 : 0.0);
}

void GoalWordDetect(ScriptRunContext& context, ScriptStack& stack)
{
    const int32_t id = GoalIntArgument(stack.Pop());
    GoalEventContext& c = GoalContextOf(context);
    bool seen = id == c.firstId;
    // Detect shares the manager's pair store with CounterDetect and marks its entries with -1 as
    // the second id. A detection seen in an earlier event can therefore still satisfy the word.
    if (!seen && c.manager)
        seen = c.manager->HasDetectionPair(id, -1);
    if (c.manager && c.firstId != -1)
        c.manager->RememberDetectionPair(c.firstId, -1);
    stack.Push(seen ? 1.0 : 0.0);
}

void GoalWordDetectionHeld(ScriptRunContext& context, ScriptStack& stack)
{
    const int32_t id = GoalIntArgument(stack.Pop());
    GoalManager* m = GoalContextOf(context).manager;
    // Asks the manager for the present state and neither reads the event nor remembers anything,
    // unlike Detect.
    stack.Push(m && m->IsDetectionHeldNow(id) ? 1.0 : 0.0);
}

void GoalWordAttack(ScriptRunContext& context, ScriptStack& stack)
{
    const int32_t target = GoalIntArgument(stack.Pop());
    const int32_t attacker = GoalIntArgument(stack.Pop());
    GoalEventContext& c = GoalContextOf(context);
    // Looks only at the event being evaluated. Nothing is remembered, so an earlier attack does
    // not make the word true later.
    stack.Push(attacker == c.attackerId && target == c.targetId ? 1.0 : 0.0);
}

double GoalLaunched(ScriptRunContext& context, int32_t object)
{
    const _Action* a = GoalContextOf(context).userAction;
    // Only the low 16 bits of value are compared, so 1534 and 67070 (65536 + 1534) both match
    // object 1534. Code 15621 has no name in kUserActions, so a script cannot get it through
    // ActionFromString.
    return a && a->code == 15621 && static_cast<uint16_t>(a->value) == object ? 1.0 : 0.0;
}
void GoalWordLaunchedSeals(ScriptRunContext& context, ScriptStack& stack) { stack.Push(GoalLaunched(context, 1534)); }
void GoalWordLaunchedDSRV(ScriptRunContext& context, ScriptStack& stack) { stack.Push(GoalLaunched(context, 1540)); }
void GoalWordLaunchedUUV(ScriptRunContext& context, ScriptStack& stack) { stack.Push(GoalLaunched(context, 1585)); }

void GoalWordUserOrder(ScriptRunContext& context, ScriptStack& stack)
{
    const _Action* a = GoalContextOf(context).userAction;
    stack.Push(a ? static_cast<double>(a->data) : -1.0);
}

// One token of a goal text with where it starts (1-based line and column).
struct GoalToken {
    std::string text;
    int line = 1, column = 1;
    // Set for quoted text, whose quotes are dropped from text. Without the flag a quoted "(" or
    // "if" would be taken for structure.
    bool literal = false;
};

// Splits a text as the compiler reads it: white space between tokens, "..." literals, and ";"
// comments to the end of the line. False (with why and where) for a literal without its end.
bool SplitGoalText(const char* text, std::vector<GoalToken>& out, GoalCompileResult& result)
{
    int line = 1, column = 1;
    const char* p = text;
    // Every character consumed must pass through here, or later error positions drift. Columns
    // count bytes, and a tab counts as one.
    auto advance = [&](char c) {
        if (c == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    };
    while (*p) {
        if (std::isspace(static_cast<unsigned char>(*p))) {
            advance(*p++);
            continue;
        }
        GoalToken t;
        t.line = line;
        t.column = column;
        if (*p == '"') {
            advance(*p++);
            // The character is stored before advance moves p on. A literal may run over several
            // lines, and its line ends are counted too.
            while (*p && *p != '"')
                t.text.push_back(*p), advance(*p++);
            if (!*p) {
                result.error = "string literal without its closing quote";
                // The position is that of the opening quote, as the scan has by now run to the end
                // of the text.
                result.line = t.line;
                result.column = t.column;
                return false;
            }
            advance(*p++);
            t.literal = true;
            out.push_back(std::move(t));
            continue;
        }
        // Only white space ends a bare word, so "(Detect" is one token and not an opener; brackets
        // must stand apart. Likewise a quote or semicolon in the middle of a word is part of it.
        // At least one character is taken, which makes text[0] valid below.
        while (*p && !std::isspace(static_cast<unsigned char>(*p)))
            t.text.push_back(*p), advance(*p++);
        if (t.text[0] == ';') {
            // Stops short of the line end so that the main loop counts it.
            while (*p && *p != '\n')
                advance(*p++);
            continue;
        }
        out.push_back(std::move(t));
    }
    return true;
}

void NoteGoalError(GoalCompileResult& r, const GoalToken& t, std::string why)
{
    r.error = std::move(why);
    r.line = t.line;
    r.column = t.column;
}

// Openers closed in order; the outer level's words as spelled. False with the first fault.
bool CheckGoalStructure(const std::vector<GoalToken>& tokens, GoalCompileResult& r)
{
    // Points into tokens, which must not change while the check runs.
    std::vector<const GoalToken*> open;
    // Counts only "{", so words within "( )" or an IF still belong to the outer level.
    int braces = 0;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const GoalToken& t = tokens[i];
        if (t.literal)
            continue;
        if (platform::EqualsNoCase(t.text, "var")) {
            // Skipping the name keeps a variable called "if" from opening a block.
            ++i; // the name
            continue;
        }
        if (platform::EqualsNoCase(t.text, "func")) {
            ++i; // the name; the words up to "{" mean nothing
            // Stops on the word before "{", and the loop's own step then lands on the brace. In
            // "func f a b {" i goes from 0 to 3 and the next round handles token 4. With no brace,
            // the rest of the text is skipped and left to the interpreter.
            while (i + 1 < tokens.size() && tokens[i + 1].text != "{")
                ++i;
            continue;
        }
        // Comes before the brace count changes, so an outer "{" is listed, but its "}" is not, as
        // the count is still 1 there.
        if (braces == 0)
            r.outerWords.push_back(t.text);
        if (t.text == "(" || t.text == "{" || platform::EqualsNoCase(t.text, "if")) {
            open.push_back(&t);
            if (t.text == "{")
                ++braces;
            continue;
        }
        // Null for a word that closes nothing.
        const char* opener = t.text == ")" ? "(" : t.text == "}" ? "{" : platform::EqualsNoCase(t.text, "endif") ? "if" : nullptr;
        const bool insideIf = platform::EqualsNoCase(t.text, "else") || platform::EqualsNoCase(t.text, "elseif");
        // The IF must be the innermost open item: in "IF ( a else" the bracket is on top, so the
        // else is refused. It does not pop the IF, which still waits for its ENDIF.
        if (insideIf && (open.empty() || !platform::EqualsNoCase(open.back()->text, "if"))) {
            NoteGoalError(r, t, "'" + t.text + "' outside an IF");
            return false;
        }
        if (!opener)
            continue;
        if (open.empty()) {
            NoteGoalError(r, t, "'" + t.text + "' closes nothing open");
            return false;
        }
        // In "IF ( a ENDIF )" the ENDIF meets the open bracket and fails here, although each
        // opener has a closer somewhere.
        if (!platform::EqualsNoCase(open.back()->text, opener)) {
            NoteGoalError(r, t, "'" + t.text + "' while '" + open.back()->text + "' is open");
            return false;
        }
        if (t.text == "}")
            --braces;
        open.pop_back();
    }
    if (!open.empty()) {
        // Reports the innermost opener: for "IF ( a" that is the bracket, not the IF.
        const GoalToken& t = *open.back();
        NoteGoalError(r, t, "'" + t.text + "' is never closed");
        return false;
    }
    return true;
}

} // namespace

GoalExpression::GoalExpression()
{
    RegisterCoreScriptWords(*this);
    struct Word {
        const char* name;
        int args;
        ScriptWordCallback callback;
    };
    // args must equal the number of values the callback pops. The vocabulary names in
    // kGoalFunctions and "GoalTriggered" must be spelled as they are here, or the editor would
    // offer words the interpreter does not know.
    static const Word words[] = {
        {"on", 0, GoalWordOn},
        {"off", 0, GoalWordOff},
        {"true", 0, GoalWordOn},
        {"false", 0, GoalWordOff},
        {"blank", 0, GoalWordOff},
        {"UserAction", 0, GoalWordUserAction},
        {"CompletedGoal", 2, GoalWordCompletedGoal},
        {"ActionFromString", 1, GoalWordActionFromString},
        {"TimeSinceGoalTriggered", 1, GoalWordTimeSince},
        {"GoalTriggered", 0, GoalWordGoalTriggered},
        {"PlatformDamage", 1, GoalWordPlatformDamage},
        {"CounterDetect", 2, GoalWordCounterDetect},
        {"Detect", 1, GoalWordDetect},
        {"IsDetectionHeldNow", 1, GoalWordDetectionHeld},
        {"Attack", 2, GoalWordAttack},
        {"LaunchedSeals", 0, GoalWordLaunchedSeals},
        {"LaunchedDSRV", 0, GoalWordLaunchedDSRV},
        {"LaunchedUUV", 0, GoalWordLaunchedUUV},
        {"UserOrder", 0, GoalWordUserOrder},
    };
    for (const Word& w : words)
        RegisterBuiltin(std::make_unique<ScriptBuiltin>(w.name, w.args, w.callback));
}

GoalCompileResult GoalExpression::Compile(const char* name, const char* text)
{
    GoalCompileResult r;
    // A null text compiles as an empty one, which has no tokens and so passes the structure check.
    if (!text)
        text = "";
    std::vector<GoalToken> tokens;
    // The structure is checked first, so nothing has been loaded when this returns. The words
    // gathered up to the fault are dropped so that a failed result carries none.
    if (!SplitGoalText(text, tokens, r) || !CheckGoalStructure(tokens, r)) {
        r.outerWords.clear();
        return r;
    }
    Script* script = LoadScriptText(name ? name : "", text, true);
    if (!script->CompileError().empty()) {
        r.error = script->CompileError();
        // Stays the reported position when the message quotes no word or the word is not found
        // among the tokens.
        r.line = r.column = 1;
        // The interpreter names the word it did not know; its first use is where it failed.
        const size_t quote = r.error.find('\'');
        if (quote != std::string::npos && r.error.size() > quote + 1) {
            // Takes what lies between the first quote and the message's last character. If the
            // message is "unknown word 'Detct'", the quote is at 13 and the size is 20, so 5
            // characters are taken from 14. The size test above keeps the unsigned subtraction
            // from wrapping.
            const std::string word = r.error.substr(quote + 1, r.error.size() - quote - 2);
            for (const GoalToken& t : tokens)
                if (!t.literal && t.text == word) {
                    r.line = t.line;
                    r.column = t.column;
                    break;
                }
        }
        r.outerWords.clear();
        // The error text has been copied by now, so the script can go; the caller sees a null
        // script.
        ReleaseScript(script);
        return r;
    }
    r.script = script;
    r.nodes = script->NodeCount();
    return r;
}

int GetGoalFunctionCount() { return kGoalFunctionCount; }
const char* GetGoalFunctionName(int index) { return index >= 0 && index < kGoalFunctionCount ? kGoalFunctions[index] : nullptr; }
int GetGoalStatementCount() { return 1; }
const char* GetGoalStatementName(int index) { return index == 0 ? "GoalTriggered" : nullptr; }

bool IsGoalFunctionName(const char* word)
{
    for (const char* f : kGoalFunctions)
        if (word && std::strcmp(word, f) == 0)
            return true;
    return false;
}

bool IsGoalStatementName(const char* word) { return word && std::strcmp(word, "GoalTriggered") == 0; }

bool IsGoalOperator(const char* word)
{
    // Whole-word, exact comparison; a null word matches nothing.
    for (const char* op : {"==", "!=", "<", ">"})
        if (word && std::strcmp(word, op) == 0)
            return true;
    return false;
}

bool IsGoalConnective(const char* word)
{
    // "and not" and "or not" are single entries, so the caller must pass both words joined by one
    // space.
    for (const char* c : {"then", "and", "or", "not", "and not", "or not"})
        if (word && std::strcmp(word, c) == 0)
            return true;
    return false;
}

const UserActionName* GetUserActionNames(const void* scope, int* count)
{
    // count may be null; otherwise it is written even when no table is returned.
    if (count)
        *count = scope ? 0 : kUserActionCount;
    return scope ? nullptr : kUserActions;
}

// Depends on no table entry having the code -1, which is the answer for an unknown name.
bool IsUserActionName(const char* word, const void* scope) { return !scope && word && UserActionCode(word) != -1; }

int32_t UserActionCode(const char* name)
{
    // The first match wins, so a second entry with the same name would never be reached.
    for (const UserActionName& a : kUserActions)
        if (name && std::strcmp(name, a.name) == 0)
            return a.code;
    return -1;
}
