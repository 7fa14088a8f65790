// Values of the script language and the value stack of one run: numbers are doubles, and a
// string travels as a double that is a tagged NaN whose low 32 bits hold an index into the
// interpreter's string table.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The texts that string values name. Index 0 is never used, so the value 0.0 is no string.
// An entry's text never moves while the entry lives. Interned entries live as long as the table
// (the interpreter); the entries of literals go back when their owner releases them, and a later
// entry may take the index again.
class ScriptStringTable {
public:
    // A new entry of its own (each string literal has one, so equal texts are different values).
    uint32_t Add(std::string_view text);
    // The entry of a text that words push; the same text always answers the same index.
    uint32_t Intern(std::string_view text);
    // The text of an index, or null when the index names no entry.
    const char* Text(uint32_t index) const;
    // Entries ever made, live or given back: what the table holds.
    size_t Size() const { return m_texts.size(); }

    // The indices that Add answered since the last call: the literals of one compilation.
    std::vector<uint32_t> TakeAdded();
    // Gives back an entry that Add made; interned entries and unknown indices are kept.
    void Release(uint32_t index);

private:
    uint32_t NewEntry(std::string_view text);

    struct Entry {
        std::string text;
        bool live = true;
        bool interned = false;
    };
    std::deque<Entry> m_texts;
    std::unordered_map<std::string, uint32_t> m_interned;
    std::vector<uint32_t> m_free;
    std::vector<uint32_t> m_added;
};

// The value that carries string index, and back. A value that is not a string answers 0; no
// number (denormals included) is a string, and neither is the result of arithmetic on one.
double ScriptIndexToValue(uint32_t index);
uint32_t ScriptValueToIndex(double value);
// Equality of two values: numbers as numbers, strings as the same string value.
bool ScriptSameValue(double a, double b);

// First field of every run context: 0 runs; 1 ends the innermost block, function, loop or group;
// any other value ends the whole run and is left for the caller. The owner of a run derives its
// own context from this one and built-in words cast it back.
struct ScriptRunContext {
    int32_t stop = 0;
};

// A run that hit a fault of its own (stack bounds, nesting, step budget) ends with this value.
constexpr int32_t kScriptStopFault = -1;

// The value stack of one run: 32 slots. A push onto a full stack or a pop from an empty one
// stops the run with a debug line instead of touching memory outside the slots.
class ScriptStack {
public:
    static constexpr int kSlots = 32;

    // The name only labels the debug line of a fault.
    ScriptStack(ScriptStringTable* strings, ScriptRunContext* context, std::string_view name = {})
        : m_strings(strings), m_context(context), m_name(name)
    {
    }

    // Inline: every node of every run pushes or pops, and the checks must cost next to nothing.
    void Push(double value)
    {
        if (m_count >= kSlots) {
            Fault("value stack overflow");
            return;
        }
        m_slots[m_count++] = value;
    }
    // The top value, removed; 0 (and a stopped run) when the stack is empty.
    double Pop()
    {
        if (m_count <= 0) {
            Fault("value stack empty");
            return 0.0;
        }
        return m_slots[--m_count];
    }
    // With two values or more: the top one is dropped and the answer points at the two old top
    // slots, the lower of which takes the result. Null with fewer (nothing changes).
    double* CombineTopTwo()
    {
        if (m_count < 2)
            return nullptr;
        --m_count;
        return &m_slots[m_count - 1];
    }
    // The top value left in place; 0 when empty (not a fault: callers test Empty first).
    double Top() const { return m_count > 0 ? m_slots[m_count - 1] : 0.0; }
    bool Empty() const { return m_count == 0; }
    int Count() const { return m_count; }
    double At(int i) const { return i >= 0 && i < m_count ? m_slots[i] : 0.0; }
    // The slot past the top, and setting the count from such a pointer back: for runs that have
    // checked the bounds of all they push and pop beforehand.
    double* UncheckedTop() { return m_slots + m_count; }
    void SetUncheckedTop(double* top) { m_count = static_cast<int>(top - m_slots); }

    // The text a string value names, or null when the value is not a string.
    const char* Text(double value) const;
    // A string value for a text that a word produces.
    double StringValue(std::string_view text);

    // Stops the run with a debug line (once); words call it on arguments they cannot use.
    void Fault(const char* why);
    bool Faulted() const { return m_faulted; }
    ScriptRunContext* Context() const { return m_context; }

private:
    ScriptStringTable* m_strings;
    ScriptRunContext* m_context;
    std::string_view m_name;
    int m_count = 0;
    bool m_faulted = false;
    // Left unset: a slot is read only below the count, after a push wrote it, and a run's stack
    // is made afresh for every doctrine run.
    double m_slots[kSlots];
};

// The text pointer carried in a value, read through the run's stack; null when not a string.
inline const char* ScriptValueToPointer(const ScriptStack& stack, double value) { return stack.Text(value); }
