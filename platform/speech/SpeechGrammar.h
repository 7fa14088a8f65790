// The command grammar: a JSGF file (the subset our grammar uses) whose tags give each public rule
// its id ("{rule=210}") and each phrase part a property id ("{7}"), and the parser that turns a
// recognised text into its rule and properties. Both backends deliver text, so both map the
// same way.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct SpeechParse {
    int32_t rule = 0;
    std::vector<int32_t> properties; // in the order the phrase says them
};

class SpeechGrammar {
public:
    // False with "LINE: why" for text outside the subset: "#JSGF" header, "grammar NAME;",
    // optional "import"-free rules "[public] <name> = expansion;" with words, <refs>, ( ) groups,
    // [ ] options, | alternatives and {tags}; // and /* */ comments. A rule that refers to
    // itself (directly or through others) or to an unknown rule is refused.
    bool Load(std::string_view text, std::string* why);
    // The first parse of the whole text by a public rule with an id; false when none matches.
    // Case and extra blanks do not matter; at most kMaxWords words are tried.
    bool Parse(std::string_view text, SpeechParse& out) const;
    // Every word the grammar can hear, lower case, sorted, each once.
    std::vector<std::string> Vocabulary() const;
    int32_t RuleCount() const;

    static constexpr size_t kMaxWords = 32;

    struct Node {
        enum Kind : uint8_t { Word, Property, Ref, Sequence, Choice, Optional } kind = Word;
        std::string word;          // Word; Ref: the rule name until resolved
        int32_t value = 0;         // Property id; Ref: the rule's index once resolved
        std::vector<int32_t> kids; // Sequence, Choice, Optional (one)
    };
    struct Rule {
        std::string name;
        bool isPublic = false;
        int32_t id = 0; // from "{rule=N}"; 0 none
        int32_t root = -1;
    };

private:
    std::vector<Node> m_nodes;
    std::vector<Rule> m_rules;
};

// The number the number properties of a parse spell: ids 42-51 the digits 0-9, 52-58 the
// numbers 10-16, each appending its characters; at most 7 characters (a word that does not fit is
// ignored). -1 when the parse has no number property.
int32_t SpokenNumber(const std::vector<int32_t>& properties);

} // namespace platform
