// The command grammar's reader and the parser of recognised text.
#include "platform/speech/SpeechGrammar.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace platform {

namespace {

// Loading turns grammar text into a flat vector of nodes plus a list of rules, and parsing walks
// those nodes by backtracking over lower-case words. The reader is recursive descent with one
// token of lookahead, and it writes straight into the grammar's own vectors, where nodes name
// their kids by index. References stay as names until all rules are read; they are then resolved
// to rule indices and checked for cycles, and the matcher relies on both steps. A failed load
// empties both vectors. Parsing tries the public rules in file order and keeps the first match,
// with the property ids collected along the successful path.
constexpr size_t kMaxGrammarBytes = 1 << 20;
// A rule's body is depth 0 and each group adds one, so 64 nested groups are read and the 65th is
// refused before the recursion goes deeper.
constexpr int kMaxNesting = 64;
// Backtracking is bounded: a grammar written to explode fails the parse instead of hanging.
constexpr int64_t kMaxMatchSteps = 200000;
// Each node matched is a call deeper; a long enough chain of tags would otherwise run out of stack.
constexpr int kMaxMatchDepth = 2000;

// Grammar words and spoken words both pass through here, which is what makes the plain string
// comparison in the matcher ignore case. The cast to unsigned char is needed because tolower is
// undefined for negative values.
std::string LowerWord(std::string_view w)
{
    std::string s(w);
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The reader and Parse share this set, so a word such as "don't" stays one word on both sides.
// Characters outside it separate spoken words, but are punctuation tokens in the grammar.
bool IsWordChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '\'' || c == '-' || c == '_' || c == '.';
}

struct GrammarToken {
    enum Kind { End, Word, Ref, Tag, Punct } kind = End;
    std::string text;
    int line = 1;
};

class GrammarReader {
public:
    // The vectors belong to the caller and must outlive the reader. They may hold half a grammar
    // after a failed Read, which Load clears.
    GrammarReader(std::string_view text, std::vector<SpeechGrammar::Node>& nodes, std::vector<SpeechGrammar::Rule>& rules)
        : m_text(text), m_nodes(nodes), m_rules(rules)
    {
    }

    bool Read(std::string* why)
    {
        if (m_text.size() > kMaxGrammarBytes)
            return Fail(why, "the grammar is larger than 1 MiB");
        // "#JSGF V1.0 [encoding [locale]];" must come first.
        SkipBlank();
        if (m_text.substr(m_pos, 5) != "#JSGF")
            return Fail(why, "the grammar does not start with #JSGF");
        // What stands between the header word and its ';' is skipped unread, so the version and
        // encoding have no effect.
        while (m_pos < m_text.size() && m_text[m_pos] != ';')
            Advance();
        if (m_pos >= m_text.size())
            return Fail(why, "the #JSGF line has no ';'");
        Advance();
        // From here on m_token holds the next token not yet consumed; each reading method starts
        // on its first token and leaves the one after its last.
        Next();
        if (m_token.kind != GrammarToken::Word || m_token.text != "grammar")
            return Fail(why, "expected \"grammar NAME;\"");
        Next();
        if (m_token.kind != GrammarToken::Word)
            return Fail(why, "expected the grammar's name");
        Next();
        if (!Expect(";", why))
            return false;
        while (m_token.kind != GrammarToken::End) {
            if (!ReadRule(why))
                return false;
        }
        // A lexical error also yields an End token, which ends the loop above as if the text were
        // complete. Without this check, an unclosed comment after the last rule would pass as
        // success.
        return m_error.empty() || Fail(why, m_error);
    }

private:
    bool Fail(std::string* why, const std::string& message)
    {
        // A lexical error found while reading ahead explains the failure better.
        if (why)
            *why = std::to_string(m_token.line) + ": " + (m_error.empty() ? message : m_error);
        return false;
    }

    // Moves past one character and keeps the line count. Code that can cross a newline has to step
    // with this rather than raise m_pos itself; the character must exist.
    void Advance()
    {
        if (m_text[m_pos] == '\n')
            ++m_line;
        ++m_pos;
    }

    void SkipBlank()
    {
        for (;;) {
            while (m_pos < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_pos])))
                Advance();
            if (m_text.substr(m_pos, 2) == "//") {
                while (m_pos < m_text.size() && m_text[m_pos] != '\n')
                    Advance();
            } else if (m_text.substr(m_pos, 2) == "/*") {
                Advance();
                Advance();
                while (m_pos < m_text.size() && m_text.substr(m_pos, 2) != "*/")
                    Advance();
                if (m_pos >= m_text.size()) {
                    m_error = "a comment is not closed";
                    return;
                }
                Advance();
                Advance();
            } else {
                return;
            }
        }
    }

    // Replaces m_token with the next token. At the end of the text or after a lexical error the
    // token stays End, so the parsing loops stop without each testing for the error.
    void Next()
    {
        SkipBlank();
        m_token = GrammarToken{};
        m_token.line = m_line;
        if (!m_error.empty() || m_pos >= m_text.size())
            return;
        const char c = m_text[m_pos];
        auto until = [&](char close, GrammarToken::Kind kind) {
            const size_t end = m_text.find(close, m_pos + 1);
            // References and tags must close on their own line. This keeps a forgotten '>' or '}'
            // from swallowing later rules, and lets m_pos jump ahead without counting lines.
            if (end == std::string_view::npos || m_text.substr(m_pos + 1, end - m_pos - 1).find('\n') != std::string_view::npos) {
                m_error = std::string("'") + m_text[m_pos] + "' is not closed on its line";
                m_pos = m_text.size();
                return;
            }
            m_token.kind = kind;
            m_token.text = std::string(m_text.substr(m_pos + 1, end - m_pos - 1));
            m_pos = end + 1;
        };
        if (c == '<') {
            until('>', GrammarToken::Ref);
        } else if (c == '{') {
            until('}', GrammarToken::Tag);
        } else if (IsWordChar(c)) {
            const size_t start = m_pos;
            while (m_pos < m_text.size() && IsWordChar(m_text[m_pos]))
                ++m_pos;
            m_token.kind = GrammarToken::Word;
            m_token.text = std::string(m_text.substr(start, m_pos - start));
        } else {
            m_token.kind = GrammarToken::Punct;
            m_token.text = std::string(1, c);
            ++m_pos;
        }
    }

    bool Expect(const char* punct, std::string* why)
    {
        if (m_token.kind != GrammarToken::Punct || m_token.text != punct)
            return Fail(why, std::string("expected '") + punct + "'");
        Next();
        return true;
    }

    // Returns an index because push_back may move the nodes, which would break pointers. Kids are
    // added before their parent, so a parent's list is complete when it is stored.
    int32_t AddNode(SpeechGrammar::Node node)
    {
        m_nodes.push_back(std::move(node));
        return static_cast<int32_t>(m_nodes.size() - 1);
    }

    bool ReadRule(std::string* why)
    {
        SpeechGrammar::Rule rule;
        if (m_token.kind == GrammarToken::Word && m_token.text == "public") {
            rule.isPublic = true;
            Next();
        }
        if (m_token.kind != GrammarToken::Ref || m_token.text.empty())
            return Fail(why, "expected a rule name in < >");
        rule.name = m_token.text;
        for (const SpeechGrammar::Rule& r : m_rules)
            if (r.name == rule.name)
                return Fail(why, "rule <" + rule.name + "> is defined twice");
        Next();
        if (!Expect("=", why))
            return false;
        // ReadTag fills this in while the body is read. Without the reset, a rule with no {rule=N}
        // tag would inherit the id of the rule before it.
        m_ruleId = 0;
        int32_t root = -1;
        if (!ReadChoice(root, 0, why))
            return false;
        if (!Expect(";", why))
            return false;
        rule.root = root;
        rule.id = m_ruleId;
        m_rules.push_back(std::move(rule));
        return true;
    }

    // Reads alternatives up to the first token that is not '|', and leaves that token to the
    // caller, which knows whether ';', ')' or ']' must follow.
    bool ReadChoice(int32_t& out, int depth, std::string* why)
    {
        if (depth > kMaxNesting)
            return Fail(why, "groups nest too deep");
        SpeechGrammar::Node choice;
        choice.kind = SpeechGrammar::Node::Choice;
        for (;;) {
            int32_t seq = -1;
            if (!ReadSequence(seq, depth, why))
                return false;
            choice.kids.push_back(seq);
            if (m_token.kind == GrammarToken::Punct && m_token.text == "|") {
                Next();
                continue;
            }
            break;
        }
        // A lone alternative needs no Choice around it: "(x)" gives just the sequence of x, while
        // "(x | y)" gives a Choice with two sequences.
        out = choice.kids.size() == 1 ? choice.kids[0] : AddNode(std::move(choice));
        return true;
    }

    // Collects items until a token that cannot start one, then stores them as one Sequence node.
    // Groups recurse through ReadChoice one level deeper.
    bool ReadSequence(int32_t& out, int depth, std::string* why)
    {
        SpeechGrammar::Node seq;
        seq.kind = SpeechGrammar::Node::Sequence;
        // Tags do not count, so an alternative made of nothing but {7} is refused as empty.
        bool said = false; // at least one word, reference or group
        for (;;) {
            if (!m_error.empty())
                return Fail(why, m_error);
            if (m_token.kind == GrammarToken::Word) {
                SpeechGrammar::Node word;
                word.word = LowerWord(m_token.text);
                seq.kids.push_back(AddNode(std::move(word)));
                said = true;
                Next();
            } else if (m_token.kind == GrammarToken::Ref) {
                SpeechGrammar::Node ref;
                ref.kind = SpeechGrammar::Node::Ref;
                ref.word = m_token.text;
                // No valid index yet: the rule may be defined further down, so Load looks the name
                // up once all rules are known.
                ref.value = -1;
                seq.kids.push_back(AddNode(std::move(ref)));
                said = true;
                Next();
            } else if (m_token.kind == GrammarToken::Tag) {
                if (!ReadTag(seq, why))
                    return false;
                Next();
            } else if (m_token.kind == GrammarToken::Punct && (m_token.text == "(" || m_token.text == "[")) {
                const bool optional = m_token.text == "[";
                Next();
                int32_t inner = -1;
                if (!ReadChoice(inner, depth + 1, why))
                    return false;
                if (!Expect(optional ? "]" : ")", why))
                    return false;
                // An option wraps its contents in one more node, while a round group adds none of
                // its own.
                if (optional) {
                    SpeechGrammar::Node opt;
                    opt.kind = SpeechGrammar::Node::Optional;
                    opt.kids.push_back(inner);
                    inner = AddNode(std::move(opt));
                }
                seq.kids.push_back(inner);
                said = true;
            } else if (m_token.kind == GrammarToken::Punct && (m_token.text == "*" || m_token.text == "+" || m_token.text == "/")) {
                return Fail(why, "repeats and weights are not supported");
            } else {
                break;
            }
        }
        if (!said)
            return Fail(why, "an empty alternative");
        out = AddNode(std::move(seq));
        return true;
    }

    // Handles both tag forms. {rule=210} sets the id of the whole rule, wherever it stands in the
    // body, and a later one replaces an earlier one; {7} becomes a Property node at its place in
    // the sequence. The token is left for the caller to pass.
    bool ReadTag(SpeechGrammar::Node& seq, std::string* why)
    {
        std::string_view t = m_token.text;
        while (!t.empty() && t.front() == ' ')
            t.remove_prefix(1);
        while (!t.empty() && t.back() == ' ')
            t.remove_suffix(1);
        const bool ruleTag = t.substr(0, 5) == "rule=";
        if (ruleTag)
            t.remove_prefix(5);
        int32_t value = 0;
        const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
        // The number must fill the whole tag, so {7x} is refused. Zero is refused too, because a
        // rule id of 0 means that the rule has none.
        if (ec != std::errc() || end != t.data() + t.size() || value <= 0 || value > 100000)
            return Fail(why, "tag {" + m_token.text + "} is neither {rule=N} nor {N}");
        if (ruleTag) {
            m_ruleId = value;
            return true;
        }
        SpeechGrammar::Node prop;
        prop.kind = SpeechGrammar::Node::Property;
        prop.value = value;
        seq.kids.push_back(AddNode(std::move(prop)));
        return true;
    }

    std::string_view m_text;
    size_t m_pos = 0;
    int m_line = 1;
    GrammarToken m_token;
    // Once set, Next returns End tokens and Fail reports this text in place of the parser's own
    // message.
    std::string m_error;
    int32_t m_ruleId = 0;
    std::vector<SpeechGrammar::Node>& m_nodes;
    std::vector<SpeechGrammar::Rule>& m_rules;
};

// The nodes still to match after the current one, shared between branches.
struct Pending {
    int32_t node;
    const Pending* next;
};

struct Matcher {
    const std::vector<SpeechGrammar::Node>& nodes;
    const std::vector<SpeechGrammar::Rule>& rules;
    const std::vector<std::string>& words;
    std::vector<int32_t> properties;
    // Counts calls over the whole search and does not go back down when a branch fails, unlike
    // depth.
    int64_t steps = 0;
    int depth = 0;

    bool Match(const Pending* todo, size_t pos)
    {
        if (++steps > kMaxMatchSteps || depth >= kMaxMatchDepth)
            return false;
        ++depth;
        const bool matched = MatchNode(todo, pos);
        --depth;
        return matched;
    }

    bool MatchNode(const Pending* todo, size_t pos)
    {
        // With nothing left to match, leftover words make this path fail, which sends the search
        // back to an earlier choice.
        if (!todo)
            return pos == words.size();
        const SpeechGrammar::Node& n = nodes[static_cast<size_t>(todo->node)];
        const Pending* rest = todo->next;
        switch (n.kind) {
        case SpeechGrammar::Node::Word:
            return pos < words.size() && words[pos] == n.word && Match(rest, pos + 1);
        case SpeechGrammar::Node::Property: {
            // The id is kept only if the rest of the phrase matches as well. Taking it back on
            // failure keeps abandoned branches out of the result.
            properties.push_back(n.value);
            if (Match(rest, pos))
                return true;
            properties.pop_back();
            return false;
        }
        case SpeechGrammar::Node::Ref: {
            // The referenced rule's body is put in front of what is still to match, so one rule
            // can be used in several places without copying its nodes.
            const Pending next{rules[static_cast<size_t>(n.value)].root, rest};
            return Match(&next, pos);
        }
        case SpeechGrammar::Node::Sequence:
            return MatchSequence(n.kids, 0, rest, pos);
        case SpeechGrammar::Node::Choice:
            for (int32_t kid : n.kids) {
                const Pending next{kid, rest};
                if (Match(&next, pos))
                    return true;
                // With the budget spent the remaining alternatives would fail at once, so the loop
                // ends here.
                if (steps > kMaxMatchSteps)
                    return false;
            }
            return false;
        case SpeechGrammar::Node::Optional: {
            const Pending next{n.kids[0], rest};
            // Taking the option is tried before skipping it. For "go [fast {1}]" the text "go
            // fast" takes it and yields property 1; "go" fails on "fast", then matches by
            // skipping.
            return Match(&next, pos) || Match(rest, pos);
        }
        }
        return false;
    }

    // The kids from index i on, followed by rest.
    bool MatchSequence(const std::vector<int32_t>& kids, size_t i, const Pending* rest, size_t pos)
    {
        if (i == kids.size())
            return Match(rest, pos);
        // Build the chain back to front on this stack frame: kids[i..] then rest.
        std::vector<Pending> chain(kids.size() - i);
        const Pending* next = rest;
        for (size_t k = kids.size(); k-- > i;) {
            chain[k - i] = Pending{kids[k], next};
            next = &chain[k - i];
        }
        return Match(next, pos);
    }
};

// 0 unvisited, 1 on the path, 2 done.
bool RefersToItself(const std::vector<SpeechGrammar::Node>& nodes, const std::vector<SpeechGrammar::Rule>& rules, int32_t node,
                    std::vector<uint8_t>& state, int depth)
{
    // A chain this deep is treated like a cycle, so Load refuses it and the recursion stays
    // bounded.
    if (depth > kMaxMatchDepth)
        return true;
    const SpeechGrammar::Node& n = nodes[static_cast<size_t>(node)];
    if (n.kind == SpeechGrammar::Node::Ref) {
        const size_t r = static_cast<size_t>(n.value);
        if (state[r] == 1)
            return true;
        if (state[r] == 2)
            return false;
        state[r] = 1;
        if (RefersToItself(nodes, rules, rules[r].root, state, depth + 1))
            return true;
        state[r] = 2;
        return false;
    }
    for (int32_t kid : n.kids)
        if (RefersToItself(nodes, rules, kid, state, depth + 1))
            return true;
    return false;
}

} // namespace

bool SpeechGrammar::Load(std::string_view text, std::string* why)
{
    m_nodes.clear();
    m_rules.clear();
    GrammarReader reader(text, m_nodes, m_rules);
    bool ok = reader.Read(why);
    for (Node& n : m_nodes) {
        if (!ok || n.kind != Node::Ref)
            continue;
        // The index stored from this search is a position in m_rules, so the rules must keep their
        // order from here on.
        const auto it = std::find_if(m_rules.begin(), m_rules.end(), [&](const Rule& r) { return r.name == n.word; });
        if (it == m_rules.end()) {
            if (why)
                *why = "rule <" + n.word + "> is not defined";
            ok = false;
        } else {
            n.value = static_cast<int32_t>(it - m_rules.begin());
        }
    }
    for (size_t r = 0; ok && r < m_rules.size(); ++r) {
        std::vector<uint8_t> state(m_rules.size(), 0);
        // The starting rule is marked as on the path by hand, because the walk begins at its body
        // and not at a reference to it. With <a> = x <b> and <b> = [<a>], the walk from <a> enters
        // <b>, meets <a> in state 1 and stops.
        state[r] = 1;
        if (RefersToItself(m_nodes, m_rules, m_rules[r].root, state, 0)) {
            if (why)
                *why = "rule <" + m_rules[r].name + "> refers to itself";
            ok = false;
        }
    }
    if (!ok) {
        m_nodes.clear();
        m_rules.clear();
    }
    return ok;
}

bool SpeechGrammar::Parse(std::string_view text, SpeechParse& out) const
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && !IsWordChar(text[i]))
            ++i;
        const size_t start = i;
        while (i < text.size() && IsWordChar(text[i]))
            ++i;
        // Separators at the end of the text leave an empty stretch here, which is not a word.
        if (i > start) {
            if (words.size() == kMaxWords)
                return false;
            words.push_back(LowerWord(text.substr(start, i - start)));
        }
    }
    // Without this, a rule made up of optional parts alone would match silence.
    if (words.empty())
        return false;
    for (const Rule& rule : m_rules) {
        if (!rule.isPublic || rule.id == 0)
            continue;
        // Each rule gets a new matcher, so properties and the step budget start afresh. The result
        // is written to out on a match and left alone otherwise.
        Matcher m{m_nodes, m_rules, words, {}, 0};
        const Pending start{rule.root, nullptr};
        if (m.Match(&start, 0)) {
            out.rule = rule.id;
            out.properties = std::move(m.properties);
            return true;
        }
    }
    return false;
}

// Words of rules that are not public are included, whether or not a public rule refers to them.
std::vector<std::string> SpeechGrammar::Vocabulary() const
{
    std::vector<std::string> words;
    for (const Node& n : m_nodes)
        if (n.kind == Node::Word)
            words.push_back(n.word);
    std::sort(words.begin(), words.end());
    // unique drops neighbouring duplicates, so it depends on the sort before it.
    words.erase(std::unique(words.begin(), words.end()), words.end());
    return words;
}

int32_t SpeechGrammar::RuleCount() const
{
    // The same condition as in Parse, so this is the number of rules that a phrase can match.
    return static_cast<int32_t>(std::count_if(m_rules.begin(), m_rules.end(), [](const Rule& r) { return r.isPublic && r.id != 0; }));
}

// Joins the parts as text rather than adding them up: 43 and 52 give "1" and "10", hence 110.
int32_t SpokenNumber(const std::vector<int32_t>& properties)
{
    std::string digits;
    bool any = false;
    for (int32_t p : properties) {
        std::string part;
        if (p >= 42 && p <= 51)
            part = std::to_string(p - 42);
        else if (p >= 52 && p <= 58)
            part = std::to_string(p - 42);
        else
            continue;
        any = true;
        // A part that does not fit is passed over, but a shorter one after it may still be added:
        // after three 58s ("161616") a fourth is dropped, and a following 43 makes 1616161.
        if (digits.size() + part.size() <= 7)
            digits += part;
    }
    if (!any)
        return -1;
    int32_t value = 0;
    // Seven digits reach 9999999 at most, which fits an int32_t. Leading zeros vanish, so "045"
    // gives 45.
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return value;
}

} // namespace platform
