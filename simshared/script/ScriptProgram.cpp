// Compiling a scope's statements into units, and running them.
#include "simshared/script/ScriptProgram.h"

#include <algorithm>
#include <typeinfo>
#include <utility>
#include <vector>

#include "simshared/script/ScriptScope.h"

namespace {

// Bounds on the compiling: a unit's instructions, and the work for one scope's code (a hostile
// script of two million nested groups must not take quadratic time).
constexpr size_t kMaxUnitInstrs = 4096;
// Each node that ExecAt, SkipOf or Inside visits costs one unit of work. The budget is 64 per node
// plus 10000, so a scope of 100 nodes gets 16400 visits. Once it is spent the walks refuse, and
// the statements not yet reached stay without units.
constexpr size_t kWorkPerNode = 64;

// kSkip has a target too, but that is a position in a scope's code and not an instruction index.
// It must stay out of this list, or EndUnit would shift it.
bool IsJump(ScriptInstr::Code code)
{
    return code == ScriptInstr::kJump || code == ScriptInstr::kBranch || code == ScriptInstr::kIfThenBranch ||
           code == ScriptInstr::kElseBranch;
}

// A node's exact type, as the compiler tells them apart.
enum class NodeKind : uint8_t { kOther, kKeyword, kPlainScope, kBuiltin, kConditional, kAssignWord, kWhile, kBlockWord };

// Only exact types match. A class derived from one of these could override Execute or Skip, so it
// has to come out as kOther, which the compiler refuses to compile or to walk past.
NodeKind KindOfType(const std::type_info& type)
{
    if (type == typeid(ScriptKeyword))
        return NodeKind::kKeyword;
    if (type == typeid(ScriptScope))
        return NodeKind::kPlainScope;
    if (type == typeid(ScriptBuiltin) || type == typeid(ScriptUnaryWord))
        return NodeKind::kBuiltin;
    if (type == typeid(ScriptConditional))
        return NodeKind::kConditional;
    if (type == typeid(ScriptAssignWord))
        return NodeKind::kAssignWord;
    if (type == typeid(ScriptWhile))
        return NodeKind::kWhile;
    if (type == typeid(ScriptBlockWord))
        return NodeKind::kBlockWord;
    return NodeKind::kOther;
}

// Unlike type_infos compare by name, and the compiler asks after every node many times over: each
// compilation remembers the kind of every type_info object it has met (one object, one type).
class NodeKinds {
public:
    NodeKind Of(const ScriptNode* node) const
    {
        const std::type_info* type = &typeid(*node);
        // Comparing addresses is enough: a type with two type_info objects merely gets two entries
        // of the same kind.
        for (const auto& [seen, kind] : m_seen)
            if (seen == type)
                return kind;
        m_seen.emplace_back(type, KindOfType(*type));
        return m_seen.back().second;
    }

private:
    mutable std::vector<std::pair<const std::type_info*, NodeKind>> m_seen;
};

// The stack figures of one instruction: lowest, highest, after.
struct StackEffect {
    // Heights are relative to the stack before the instruction. kApply reads two values and leaves
    // one in their place, hence low -2, high 0 and net -1.
    int8_t low, high, net;
};
StackEffect EffectOf(ScriptInstr::Code code)
{
    switch (code) {
    case ScriptInstr::kPush: return {0, 1, 1};
    case ScriptInstr::kApply: return {-2, 0, -1};
    case ScriptInstr::kApply2: return {0, 2, 1};
    case ScriptInstr::kAssign: return {0, 2, 0};
    case ScriptInstr::kAssign2: return {0, 3, 0};
    case ScriptInstr::kStore: return {-1, 0, -1};
    case ScriptInstr::kNot: return {-1, 0, 0};
    case ScriptInstr::kIf: return {-1, 1, 1};
    case ScriptInstr::kElseIf: return {-2, 0, -1};
    case ScriptInstr::kThen: return {-2, 0, 0};
    case ScriptInstr::kElse: return {-2, 0, 0};
    case ScriptInstr::kEndIf: return {-2, 0, -2};
    case ScriptInstr::kIfThenBranch: return {-1, 1, 1};
    case ScriptInstr::kElseBranch: return {-2, 0, 0};
    case ScriptInstr::kTestExit: return {-1, 0, -1};
    case ScriptInstr::kTest2Exit: return {0, 2, 0};
    default: return {0, 0, 0};
    }
}

// Turns statements of one scope into straight instruction lists. Sequence picks the form of each
// unit, ExecAt emits the instructions node by node, Emit merges common tails, and EndUnit works
// out the steps, nesting and stack heights the unit may need. A form that cannot be compiled is
// abandoned, and its positions keep 0 in the table unless another form takes them.
class UnitCompiler {
public:
    UnitCompiler(ScriptScope& scope, ScriptUnits& out) : m_scope(scope), m_out(out)
    {
        m_work = kWorkPerNode * scope.NodeCount() + 10000;
    }

    void All()
    {
        // Zero means no unit begins at the position; EndUnit overwrites the entries that get one.
        m_out.at.assign(m_scope.NodeCount(), 0);
        m_out.units.clear();
        m_out.instrs.clear();
        Sequence(0, nullptr, 0);
    }

private:
    // Where a node of the scope's code is compiled from: the scope itself or a block inside it.
    struct Code {
        ScriptNode* const* nodes;
        size_t count;
        ScriptScope* scope;
    };

    Code Own() const { return {m_scope.Nodes(), m_scope.NodeCount(), &m_scope}; }

    bool Spend(size_t n)
    {
        if (m_work < n)
            return false;
        m_work -= n;
        return true;
    }

    // ---- extents: where a node's skip ends, and the deepest nesting a skip of it is checked at

    bool SkipOf(const Code& code, size_t pos, uint32_t d, size_t& end, uint32_t& need)
    {
        // A position past the code counts as an empty node, so a word whose arguments run out at
        // the end of the code still has an extent.
        if (pos >= code.count) {
            end = pos;
            return true;
        }
        if (d > static_cast<uint32_t>(kScriptMaxRunDepth) || !Spend(1))
            return false;
        need = std::max(need, d);
        const ScriptNode* node = code.nodes[pos];
        const NodeKind kind = m_kinds.Of(node);
        size_t p = pos + 1;
        // A nested scope keeps its nodes in its own code, so here it takes up one position like a
        // variable or a keyword.
        if (node->PushesOnly() || kind == NodeKind::kKeyword || IsPlainScope(node)) {
            end = p;
            return true;
        }
        if (IsBuiltin(node)) {
            for (int i = static_cast<const ScriptBuiltin*>(node)->ArgCount(); i > 0; --i)
                if (!SkipOf(code, p, d + 1, p, need))
                    return false;
        } else if (kind == NodeKind::kConditional || kind == NodeKind::kAssignWord) {
            if (!SkipOf(code, p, d + 1, p, need))
                return false;
        } else if (kind == NodeKind::kWhile) {
            if (!SkipOf(code, p, d + 1, p, need) || !SkipOf(code, p, d + 1, p, need))
                return false;
        } else if (kind == NodeKind::kBlockWord) {
            const ScriptNode* terminator = static_cast<const ScriptBlockWord*>(node)->Terminator();
            while (p < code.count && code.nodes[p] != terminator)
                if (!SkipOf(code, p, d + 1, p, need))
                    return false;
            // The terminator belongs to the block and is stepped over. A block without one ends
            // with the code.
            if (p < code.count)
                ++p;
        } else {
            // A node of another type has its own Skip, whose extent cannot be told from here.
            return false;
        }
        end = p;
        return true;
    }

    // ---- instructions of core words, as ScriptExecuteAt runs them at nesting d

    void Emit(ScriptInstr instr)
    {
        // Nodes that produce no instruction of their own (a keyword, a group, a scope) leave their
        // steps in m_pending, and the next instruction carries them. In "( a < 10 )" the push of a
        // carries 2 steps, the group's and its own.
        instr.steps = static_cast<uint16_t>(m_pending);
        m_pending = 0;
        const StackEffect e = EffectOf(instr.code);
        instr.low = e.low;
        instr.high = e.high;
        instr.net = e.net;
        auto& v = m_out.instrs;
        v.push_back(instr);
        // Merge the tail where no jump lands inside the merged instructions.
        for (bool merged = true; merged;) {
            merged = false;
            const size_t n = v.size();
            // The merged run may start exactly at the barrier, since a jump then lands on its
            // first instruction, but it must not reach across it.
            auto mergeable = [&](size_t k) { return n >= k && n - k >= m_barrier; };
            if (mergeable(3) && v[n - 3].code == ScriptInstr::kPush && v[n - 2].code == ScriptInstr::kPush &&
                v[n - 1].code == ScriptInstr::kApply) {
                // "a < 10" arrives as push a, push 10, apply, and becomes one instruction that
                // reads both nodes directly without touching the stack.
                Merge(3, ScriptInstr::kApply2, [&](ScriptInstr& m) {
                    m.b = v[n - 2].a;
                    m.op = v[n - 1].op;
                });
                merged = true;
            } else if (mergeable(4) && v[n - 4].code == ScriptInstr::kPush && v[n - 3].code == ScriptInstr::kPush &&
                       v[n - 2].code == ScriptInstr::kApply && v[n - 1].code == ScriptInstr::kStore &&
                       v[n - 1].a == v[n - 4].a) {
                Merge(4, ScriptInstr::kAssign, [&](ScriptInstr& m) {
                    m.b = v[n - 3].a;
                    m.aop = v[n - 2].op;
                });
                merged = true;
            } else if (mergeable(4) && v[n - 4].code == ScriptInstr::kPush && v[n - 3].code == ScriptInstr::kApply2 &&
                       v[n - 2].code == ScriptInstr::kApply && v[n - 1].code == ScriptInstr::kStore &&
                       v[n - 1].a == v[n - 4].a) {
                // "x = ( a * 2 )" has become push x, apply2 (a, 2, times), apply and store x by
                // now. The store must name the node that was pushed first: it takes whatever
                // stands before the assignment word, which in an odd script can be another node.
                Merge(4, ScriptInstr::kAssign2, [&](ScriptInstr& m) {
                    m.b = v[n - 3].a;
                    m.c = v[n - 3].b;
                    m.op = v[n - 3].op;
                    m.aop = v[n - 2].op;
                });
                merged = true;
            } else if (mergeable(3) && v[n - 3].code == ScriptInstr::kIf && v[n - 2].code == ScriptInstr::kThen &&
                       v[n - 1].code == ScriptInstr::kBranch) {
                // The branch is the last part of the merged instruction, so the index the
                // conditional takes right after emitting it still finds the target to fill in.
                Merge(3, ScriptInstr::kIfThenBranch, [&](ScriptInstr& m) { m.target = v[n - 1].target; });
                merged = true;
            } else if (mergeable(2) && v[n - 2].code == ScriptInstr::kElse && v[n - 1].code == ScriptInstr::kBranch) {
                Merge(2, ScriptInstr::kElseBranch, [&](ScriptInstr& m) { m.target = v[n - 1].target; });
                merged = true;
            } else if (mergeable(2) && v[n - 2].code == ScriptInstr::kApply2 && v[n - 1].code == ScriptInstr::kTestExit) {
                Merge(2, ScriptInstr::kTest2Exit, [](ScriptInstr&) {});
                merged = true;
            }
        }
    }

    // Replaces the last k instructions by one of the given code, made from the first of them.
    template <typename Fill>
    void Merge(size_t k, ScriptInstr::Code code, Fill fill)
    {
        auto& v = m_out.instrs;
        const size_t first = v.size() - k;
        ScriptInstr m = v[first];
        fill(m);
        // The figures are those of the parts run in turn, even though the merged instruction may
        // not touch the stack. Push, push, apply reach heights 1, 2 and 1, so the result is low 0,
        // high 2, net 1. This keeps the stack bound where running node by node has it.
        int low = 0, high = 0, net = 0, steps = 0;
        for (size_t i = first; i < v.size(); ++i) {
            low = std::min(low, net + v[i].low);
            high = std::max(high, net + v[i].high);
            net += v[i].net;
            steps += v[i].steps;
        }
        m.code = code;
        m.low = static_cast<int8_t>(low);
        m.high = static_cast<int8_t>(high);
        m.net = static_cast<int8_t>(net);
        m.steps = static_cast<uint16_t>(steps);
        v.resize(first);
        v.push_back(m);
    }

    // Jumps land here: nothing before may merge with what follows.
    uint32_t Label()
    {
        m_barrier = m_out.instrs.size();
        return static_cast<uint32_t>(m_out.instrs.size());
    }

    bool ExecAt(const Code& code, size_t pos, uint32_t d, size_t& end)
    {
        if (pos >= code.count) {
            end = pos;
            return true;
        }
        // The nesting bound is the one ScriptExecuteAt applies. The limit on pending steps keeps
        // the 16-bit step count of an instruction, and the sum of a few merged ones, from
        // overflowing. A refusal can leave half a statement in the buffer, which the caller has to
        // drop.
        if (d >= static_cast<uint32_t>(kScriptMaxRunDepth) || m_out.instrs.size() - m_first > kMaxUnitInstrs ||
            m_pending > 1000 || !Spend(1))
            return false;
        m_need = std::max(m_need, d);
        ScriptNode* node = code.nodes[pos];
        const NodeKind kind = m_kinds.Of(node);
        ++m_pending;
        size_t p = pos + 1;
        if (node->PushesOnly()) {
            Emit({ScriptInstr::kPush, ScriptOp::kNone, ScriptOp::kNone, 0, 0, 0, 0, 0, 0, node});
        } else if (kind == NodeKind::kKeyword) {
        } else if (IsPlainScope(node)) {
            // The inner nodes run one level deeper and from the block's own array; positions in it
            // have nothing to do with those of the enclosing code.
            auto* block = static_cast<ScriptScope*>(node);
            const Code inner{block->Nodes(), block->NodeCount(), block};
            for (size_t q = 0; q < inner.count;)
                if (!ExecAt(inner, q, d + 1, q))
                    return false;
        } else if (IsBuiltin(node)) {
            const auto* word = static_cast<const ScriptBuiltin*>(node);
            const ScriptOp op = word->Op();
            const ScriptStackWord stackWord = word->StackWord();
            // A word with neither a core operator nor a known stack effect runs a callback that
            // can do anything, so it cannot become an instruction. CallAt and AssignCallAt take
            // such words as the last act of a unit.
            if (op == ScriptOp::kNone && (stackWord == ScriptStackWord::kNone || stackWord == ScriptStackWord::kThen ||
                                          stackWord == ScriptStackWord::kElse))
                return false;
            for (int i = word->ArgCount(); i > 0; --i)
                if (!ExecAt(code, p, d + 1, p))
                    return false;
            ScriptInstr instr;
            if (op != ScriptOp::kNone) {
                instr.code = ScriptInstr::kApply;
                instr.op = op;
            } else {
                switch (stackWord) {
                case ScriptStackWord::kNot: instr.code = ScriptInstr::kNot; break;
                case ScriptStackWord::kIf: instr.code = ScriptInstr::kIf; break;
                case ScriptStackWord::kElseIf: instr.code = ScriptInstr::kElseIf; break;
                // Whatever stack word is left is compiled as kEndIf, so a new ScriptStackWord
                // needs its own case above.
                default: instr.code = ScriptInstr::kEndIf; break;
                }
            }
            Emit(instr);
        } else if (kind == NodeKind::kAssignWord) {
            const ScriptOp op = static_cast<const ScriptAssignWord*>(node)->Op();
            // The target is the node standing before the assignment word, so there must be one.
            // Its old value was pushed when that node was compiled; only the right side is
            // compiled here.
            if (op == ScriptOp::kNone || pos == 0 || !ExecAt(code, p, d + 1, p))
                return false;
            ScriptInstr apply;
            apply.code = ScriptInstr::kApply;
            apply.op = op;
            Emit(apply);
            ScriptInstr store;
            store.code = ScriptInstr::kStore;
            store.a = code.nodes[pos - 1];
            Emit(store);
        } else if (kind == NodeKind::kBlockWord) {
            const ScriptNode* terminator = static_cast<const ScriptBlockWord*>(node)->Terminator();
            while (p < code.count && code.nodes[p] != terminator)
                if (!ExecAt(code, p, d + 1, p))
                    return false;
            if (p < code.count)
                ++p;
        } else if (kind == NodeKind::kConditional) {
            const ScriptStackWord stackWord = static_cast<const ScriptConditional*>(node)->StackWord();
            if (stackWord != ScriptStackWord::kThen && stackWord != ScriptStackWord::kElse)
                return false;
            ScriptInstr rewrite;
            rewrite.code = stackWord == ScriptStackWord::kThen ? ScriptInstr::kThen : ScriptInstr::kElse;
            // The rewrite leaves on top whether the branch runs. The branch tests that value
            // without popping it, because a later else or endif still expects both cells.
            Emit(rewrite);
            ScriptInstr branch;
            branch.code = ScriptInstr::kBranch;
            Emit(branch);
            const size_t branchAt = m_out.instrs.size() - 1;
            size_t ran;
            if (!ExecAt(code, p, d + 1, ran))
                return false;
            ScriptInstr jump;
            jump.code = ScriptInstr::kJump;
            // The jump also takes the steps still pending from the end of the body, so that only
            // the path that ran the body pays for them.
            Emit(jump);
            const size_t jumpAt = m_out.instrs.size() - 1;
            m_out.instrs[branchAt].target = Label();
            size_t skipped;
            uint32_t skipNeed = 0;
            // Both paths have to meet at one position, because the unit goes on from there
            // whichever was taken. The skip's nesting counts towards the unit's need as well.
            if (!SkipOf(code, p, d + 1, skipped, skipNeed) || skipped != ran)
                return false;
            m_need = std::max(m_need, skipNeed);
            // Only the path that did not run the body passes here. The instruction fills the jump
            // cache entry that a skip node by node would have filled; past the end of the code
            // there is nothing to skip.
            if (p < code.count) {
                ScriptInstr skip;
                skip.code = ScriptInstr::kSkip;
                skip.target = static_cast<uint32_t>(p);
                skip.depth = d + 1;
                skip.scope = code.scope;
                Emit(skip);
            }
            m_out.instrs[jumpAt].target = Label();
            p = ran;
        } else {
            return false;
        }
        end = p;
        return true;
    }

    // ---- units

    void BeginUnit()
    {
        m_first = m_out.instrs.size();
        // The barrier at the unit's start keeps its instructions from merging with those of the
        // unit before.
        m_barrier = m_first;
        m_pending = 0;
        m_need = 0;
    }

    // Dropping the instructions is enough, since the unit record and its table entry are made only
    // in EndUnit.
    void AbandonUnit() { m_out.instrs.resize(m_first); }

    // Closes the instructions begun with BeginUnit into a unit at pos; jumps become absolute.
    void EndUnit(ScriptUnit unit, size_t pos)
    {
        // The end instruction collects the steps of trailing nodes that emitted nothing, and gives
        // a jump to the very end something to land on.
        ScriptInstr end;
        end.code = ScriptInstr::kEnd;
        Emit(end);
        auto& v = m_out.instrs;
        const size_t n = v.size() - m_first;
        // Targets were indices into the whole buffer and become offsets from the unit's first
        // instruction, which is what ScriptRunInstrs adds them to.
        for (size_t i = m_first; i < v.size(); ++i)
            if (IsJump(v[i].code))
                v[i].target -= static_cast<uint32_t>(m_first);
        // Longest path in steps, from the back (jumps only go forward); stack heights from the front.
        std::vector<uint64_t> longest(n + 1, 0);
        // At a branch the costlier way counts: with 5 steps one way and 3 the other, 5 are
        // reserved. ScriptRunInstrs later takes off only the steps of the path it went.
        for (size_t i = n; i-- > 0;) {
            const ScriptInstr& in = v[m_first + i];
            uint64_t next = 0;
            switch (in.code) {
            case ScriptInstr::kJump: next = longest[in.target]; break;
            case ScriptInstr::kBranch:
            case ScriptInstr::kIfThenBranch:
            case ScriptInstr::kElseBranch: next = std::max(longest[i + 1], longest[in.target]); break;
            case ScriptInstr::kEnd: next = 0; break;
            default: next = longest[i + 1]; break;
            }
            longest[i] = in.steps + next;
        }
        struct Range {
            bool reached = false;
            int lo = 0, hi = 0;
        };
        // Paths that meet can arrive with different heights, so each instruction keeps a range.
        // One pass is enough because every jump goes forward: all ways into an instruction are
        // known before it is looked at.
        std::vector<Range> at(n + 1);
        at[0] = {true, 0, 0};
        int low = 0, high = 0;
        auto reach = [&](size_t i, int lo, int hi) {
            Range& r = at[i];
            r = r.reached ? Range{true, std::min(r.lo, lo), std::max(r.hi, hi)} : Range{true, lo, hi};
        };
        for (size_t i = 0; i < n; ++i) {
            const ScriptInstr& in = v[m_first + i];
            if (!at[i].reached)
                continue;
            low = std::min(low, at[i].lo + in.low);
            high = std::max(high, at[i].hi + in.high);
            const int lo = at[i].lo + in.net, hi = at[i].hi + in.net;
            if (IsJump(in.code))
                reach(in.target, lo, hi);
            if (in.code != ScriptInstr::kJump && in.code != ScriptInstr::kEnd)
                reach(i + 1, lo, hi);
        }
        unit.first = static_cast<uint32_t>(m_first);
        unit.steps += longest[0];
        unit.need = std::max(unit.need, m_need);
        unit.low = low;
        unit.high = high;
        m_out.units.push_back(unit);
        // Taken after the push, the size is the unit's index plus one, which leaves 0 free for no
        // unit.
        m_out.at[pos] = static_cast<uint32_t>(m_out.units.size());
    }

    // "T AOP W args" at pos: T only pushes, AOP is an assignment, W a word whose arguments are core.
    bool AssignCallAt(const Code& code, size_t pos, uint32_t d, size_t& end)
    {
        if (pos + 2 >= code.count || !code.nodes[pos]->PushesOnly() ||
            m_kinds.Of(code.nodes[pos + 1]) != NodeKind::kAssignWord || !IsBuiltin(code.nodes[pos + 2]))
            return false;
        BeginUnit();
        ++m_pending; // T
        Emit({ScriptInstr::kPush, ScriptOp::kNone, ScriptOp::kNone, 0, 0, 0, 0, 0, 0, code.nodes[pos]});
        m_pending += 2; // AOP and W, at d and d + 1
        // AOP runs at d and W inside it at d + 1, so W's arguments start at d + 2. BeginUnit has
        // reset the need, and ExecAt raises it further.
        m_need = d + 1;
        size_t p = pos + 3;
        for (int i = static_cast<const ScriptBuiltin*>(code.nodes[pos + 2])->ArgCount(); i > 0; --i)
            if (!ExecAt(code, p, d + 2, p)) {
                AbandonUnit();
                return false;
            }
        ScriptUnit unit;
        unit.kind = ScriptUnit::kAssignCall;
        unit.end = static_cast<uint32_t>(p);
        unit.word = code.nodes[pos + 2];
        unit.assign = code.nodes[pos + 1];
        unit.target = code.nodes[pos];
        EndUnit(unit, pos);
        end = p;
        return true;
    }

    // "W args" or "B W args" at pos, B a word of one argument, W's arguments core words.
    bool CallAt(const Code& code, size_t pos, uint32_t d, size_t& end)
    {
        if (pos >= code.count || !IsBuiltin(code.nodes[pos]))
            return false;
        size_t wordAt = pos;
        ScriptNode* outer = nullptr;
        // For "note query" the unit holds both words: query is called first and note takes its
        // result. With any other argument the word is called alone, after its arguments have run
        // as instructions.
        if (static_cast<const ScriptBuiltin*>(code.nodes[pos])->ArgCount() == 1 && pos + 1 < code.count &&
            IsBuiltin(code.nodes[pos + 1])) {
            outer = code.nodes[pos];
            wordAt = pos + 1;
        }
        BeginUnit();
        // The words have no instructions, but their steps must be counted: "note ( a + 1 )" costs
        // 1 here and 3 for the group, a, the operator and the constant, less nothing for the
        // closing bracket, so 1 + 1 + 3 is not it: the closing bracket and the group share no
        // extra step.
        m_pending = outer ? 2 : 1;
        m_need = outer ? d + 1 : d;
        const uint32_t argDepth = outer ? d + 2 : d + 1;
        size_t p = wordAt + 1;
        for (int i = static_cast<const ScriptBuiltin*>(code.nodes[wordAt])->ArgCount(); i > 0; --i)
            if (!ExecAt(code, p, argDepth, p)) {
                AbandonUnit();
                return false;
            }
        ScriptUnit unit;
        unit.kind = ScriptUnit::kCall;
        unit.end = static_cast<uint32_t>(p);
        unit.word = code.nodes[wordAt];
        unit.outer = outer;
        EndUnit(unit, pos);
        end = p;
        return true;
    }

    // "while C B" at pos, both of core words: one iteration is the unit.
    bool WhileAt(const Code& code, size_t pos)
    {
        if (m_kinds.Of(code.nodes[pos]) != NodeKind::kWhile)
            return false;
        // The while node's own step and nesting level are not in the unit: ScriptRunUnit passes
        // such a unit to ScriptExecuteAt, which counts both. Condition and body therefore start at
        // nesting 0, relative to the loop.
        BeginUnit();
        size_t p;
        if (!ExecAt(code, pos + 1, 0, p)) {
            AbandonUnit();
            return false;
        }
        ScriptInstr test;
        test.code = ScriptInstr::kTestExit;
        Emit(test);
        if (!ExecAt(code, p, 0, p)) {
            AbandonUnit();
            return false;
        }
        ScriptUnit unit;
        unit.kind = ScriptUnit::kWhile;
        unit.end = static_cast<uint32_t>(p);
        EndUnit(unit, pos);
        return true;
    }

    // Statements from start up to the terminator (to the end of the code when null), at nesting d.
    void Sequence(size_t start, const ScriptNode* terminator, uint32_t d)
    {
        const Code code = Own();
        size_t p = start;
        while (p < code.count && code.nodes[p] != terminator) {
            size_t end;
            // Tried first, because a chunk would take the target as a plain push and leave the
            // assignment without it. Units are compiled at nesting 0, relative to the run's depth
            // where they start; d serves only to bound the walk.
            if (AssignCallAt(code, p, 0, end)) {
                p = end;
                continue;
            }
            // Core statements one after another, but never a ")" (in a group it ends the group) and
            // never the target of an assignment that calls a word. A statement that fails may have
            // merged into the one before: the good ones are compiled again on their own.
            int statements = Chunk(code, p, 64);
            if (statements > 0) {
                AbandonUnit();
                size_t q = p;
                Chunk(code, q, statements, &q);
                ScriptUnit unit;
                unit.kind = ScriptUnit::kChunk;
                unit.end = static_cast<uint32_t>(q);
                EndUnit(unit, p);
                p = q;
                continue;
            }
            AbandonUnit();
            if (!CallAt(code, p, 0, end))
                WhileAt(code, p);
            // Groups inside the statement have statements of their own.
            if (!Inside(code, p, d, end))
                return;
            p = end;
        }
    }

    // Begins a unit and compiles up to most core statements from pos; answers how many compiled.
    int Chunk(const Code& code, size_t pos, int most, size_t* end = nullptr)
    {
        BeginUnit();
        int statements = 0;
        while (statements < most && pos < code.count && m_kinds.Of(code.nodes[pos]) != NodeKind::kKeyword) {
            size_t e;
            // In "b = 1 a = query" the chunk stops before a, so that the next round can compile "a
            // = query" as one unit. The first statement is exempt: AssignCallAt has already
            // refused it, and it may still compile as a plain push.
            if ((statements > 0 && AssignCallShape(code, pos)) || !ExecAt(code, pos, 0, e))
                break;
            pos = e;
            ++statements;
        }
        if (end)
            *end = pos;
        return statements;
    }

    bool AssignCallShape(const Code& code, size_t pos) const
    {
        return pos + 2 < code.count && code.nodes[pos]->PushesOnly() &&
               m_kinds.Of(code.nodes[pos + 1]) == NodeKind::kAssignWord && IsBuiltin(code.nodes[pos + 2]);
    }

    // Walks the node at pos as a skip would, compiling the statements of each group it holds.
    bool Inside(const Code& code, size_t pos, uint32_t d, size_t& end)
    {
        if (pos >= code.count) {
            end = pos;
            return true;
        }
        if (d > static_cast<uint32_t>(kScriptMaxRunDepth) || !Spend(1))
            return false;
        const ScriptNode* node = code.nodes[pos];
        const NodeKind kind = m_kinds.Of(node);
        size_t p = pos + 1;
        if (IsBuiltin(node)) {
            for (int i = static_cast<const ScriptBuiltin*>(node)->ArgCount(); i > 0; --i)
                if (!Inside(code, p, d + 1, p))
                    return false;
        } else if (kind == NodeKind::kConditional || kind == NodeKind::kAssignWord) {
            if (!Inside(code, p, d + 1, p))
                return false;
        } else if (kind == NodeKind::kWhile) {
            if (!Inside(code, p, d + 1, p) || !Inside(code, p, d + 1, p))
                return false;
        } else if (kind == NodeKind::kBlockWord) {
            const ScriptNode* terminator = static_cast<const ScriptBlockWord*>(node)->Terminator();
            // Sequence may give up early and does not say where it stopped, so the end of the
            // block comes from SkipOf.
            Sequence(p, terminator, d + 1);
            uint32_t need = 0;
            return SkipOf(code, pos, d, end, need);
        } else if (!node->PushesOnly() && kind != NodeKind::kKeyword && !IsPlainScope(node)) {
            return false;
        }
        end = p;
        return true;
    }

    bool IsBuiltin(const ScriptNode* node) const { return m_kinds.Of(node) == NodeKind::kBuiltin; }
    bool IsPlainScope(const ScriptNode* node) const { return m_kinds.Of(node) == NodeKind::kPlainScope; }

    ScriptScope& m_scope;
    // Units and instructions point at nodes and scopes without owning them, so those have to
    // outlive the result.
    ScriptUnits& m_out;
    NodeKinds m_kinds;
    size_t m_work = 0;
    // Index of the open unit's first instruction.
    size_t m_first = 0;
    // Instructions before this index are closed to merging with later ones.
    size_t m_barrier = 0;
    // Steps of nodes already visited that no instruction carries yet.
    uint64_t m_pending = 0;
    // Deepest nesting the open unit reaches, relative to its start.
    uint32_t m_need = 0;
};

inline double TruthOf(bool b) { return b ? 1.0 : 0.0; }

void FillSkip(const ScriptInstr& in, ScriptRun& run, int base)
{
    ScriptCode code = in.scope->PlainCode();
    if (in.target >= code.count || code.jumpCache[in.target])
        return;
    // The skip has to see the depth it would have node by node, since it checks the nesting bound
    // itself. The run's depth is put back afterwards.
    const int saved = run.depth;
    run.depth = base + static_cast<int>(in.depth);
    ScriptSkipAt(code, in.target, run);
    run.depth = saved;
}

} // namespace

void ScriptCompileUnits(ScriptScope& scope, ScriptUnits& out)
{
    UnitCompiler(scope, out).All();
}

// Runs from first to the end instruction, or until a loop condition is zero, and answers false
// only in that second case. Neither stack nor step budget is checked on the way, so the caller
// must know beforehand that the unit's figures fit the run.
bool ScriptRunInstrs(const ScriptInstr* first, ScriptRun& run)
{
    // sp points one past the top value, and the run's stack lags behind it until it is set again.
    double* sp = run.stack.UncheckedTop();
    uint64_t steps = 0;
    bool going = true;
    for (const ScriptInstr* in = first; going; ++in) {
        steps += in->steps;
        switch (in->code) {
        case ScriptInstr::kPush: *sp++ = in->a->Value(); break;
        case ScriptInstr::kApply:
            sp[-2] = ScriptApplyOp(in->op, sp[-2], sp[-1]);
            --sp;
            break;
        case ScriptInstr::kApply2: *sp++ = ScriptApplyOp(in->op, in->a->Value(), in->b->Value()); break;
        case ScriptInstr::kAssign: in->a->SetValue(ScriptApplyOp(in->aop, in->a->Value(), in->b->Value())); break;
        case ScriptInstr::kAssign2: {
            const double old = in->a->Value();
            in->a->SetValue(ScriptApplyOp(in->aop, old, ScriptApplyOp(in->op, in->b->Value(), in->c->Value())));
            break;
        }
        case ScriptInstr::kStore: in->a->SetValue(*--sp); break;
        case ScriptInstr::kNot: sp[-1] = TruthOf(sp[-1] == 0.0); break;
        // Puts a "branch taken" flag of 0 under the condition: 5 becomes 0, 5. A following then
        // turns that into 1, 1 and its body runs; a later elseif replaces only the top cell, and
        // its then finds the flag set and yields 1, 0.
        case ScriptInstr::kIf:
            *sp = sp[-1];
            sp[-1] = 0.0;
            ++sp;
            break;
        case ScriptInstr::kElseIf:
            sp[-2] = sp[-1];
            --sp;
            break;
        case ScriptInstr::kThen: {
            const double c = sp[-1], taken = sp[-2];
            sp[-2] = TruthOf(taken != 0.0 || c != 0.0);
            sp[-1] = TruthOf(c != 0.0 && taken == 0.0);
            break;
        }
        // Runs only if no earlier branch was taken; the flag beneath stays as it is.
        case ScriptInstr::kElse: sp[-1] = TruthOf(sp[-2] == 0.0); break;
        case ScriptInstr::kEndIf: sp -= 2; break;
        case ScriptInstr::kIfThenBranch: {
            // Directly after an if the flag is known to be 0, so both cells get the same truth
            // value: 5 gives 1, 1 and 0 gives 0, 0.
            const double t = TruthOf(sp[-1] != 0.0);
            sp[-1] = t;
            *sp++ = t;
            if (t == 0.0)
                in = first + in->target - 1;
            break;
        }
        case ScriptInstr::kElseBranch:
            sp[-1] = TruthOf(sp[-2] == 0.0);
            [[fallthrough]];
        case ScriptInstr::kBranch:
            // The target is lowered by one because the loop's own increment follows.
            if (sp[-1] == 0.0)
                in = first + in->target - 1;
            break;
        case ScriptInstr::kJump: in = first + in->target - 1; break;
        case ScriptInstr::kSkip:
            if (!in->scope->JumpCacheAt(in->target)) {
                // The skip works on the run itself, so the stack must show its true height first.
                run.stack.SetUncheckedTop(sp);
                FillSkip(*in, run, run.depth);
            }
            break;
        case ScriptInstr::kTestExit:
            if (*--sp == 0.0)
                going = false;
            break;
        case ScriptInstr::kTest2Exit:
            if (ScriptApplyOp(in->op, in->a->Value(), in->b->Value()) == 0.0)
                going = false;
            break;
        case ScriptInstr::kEnd:
            run.stack.SetUncheckedTop(sp);
            run.stepsLeft -= steps;
            return true;
        }
    }
    run.stack.SetUncheckedTop(sp);
    run.stepsLeft -= steps;
    return going;
}

size_t ScriptRunUnit(const ScriptCode& code, const ScriptUnit& unit, size_t pos, ScriptRun& run)
{
    // When the unit does not fit, only the node at pos runs and the answer is the position after
    // that node, not the unit's end. The bound is then met at the same node as in a run node by
    // node.
    if (unit.kind == ScriptUnit::kWhile || !ScriptUnitFits(unit, run))
        return ScriptExecuteAt(code, pos, run);
    ScriptRunInstrs(code.instrs + unit.first, run);
    switch (unit.kind) {
    case ScriptUnit::kCall:
        static_cast<const ScriptBuiltin*>(unit.word)->Call(run.context, run.stack);
        // If the inner word stopped the run, the outer one must not be called.
        if (unit.outer && run.context.stop == 0)
            static_cast<const ScriptBuiltin*>(unit.outer)->Call(run.context, run.stack);
        break;
    case ScriptUnit::kAssignCall:
        static_cast<const ScriptBuiltin*>(unit.word)->Call(run.context, run.stack);
        if (run.context.stop != 0)
            break;
        // The stack holds the target's old value, pushed by the unit's first instruction, and the
        // word's result above it. A stop in either call leaves the target unchanged.
        static_cast<const ScriptAssignWord*>(unit.assign)->Combine(run.context, run.stack);
        if (run.context.stop != 0)
            break;
        unit.target->SetValue(run.stack.Pop());
        break;
    default: break;
    }
    return unit.end;
}

size_t ScriptStatementUnitAt(const ScriptCode& code, size_t pos, ScriptRun& run)
{
    // The entry is the index plus one, so the caller must have made sure that the code has units
    // and that the entry is not 0.
    return ScriptRunUnit(code, code.units[code.unitAt[pos] - 1], pos, run);
}
