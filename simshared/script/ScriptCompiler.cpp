// Builds the node tree of a script from its text, one scope at a time.
#include "simshared/script/ScriptCompiler.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "Utils/TextSource.h"
#include "platform/Paths.h"
#include "simshared/script/ScriptInterpreter.h"

namespace {

// Recursive descent over one source, used for a single compilation. Failure comes in two grades: a
// bad token empties the scope it stands in through Fail, while a broken bound sets m_tooDeep,
// which makes each level of the recursion return and CompileAll clear the script.
class Compiler {
public:
    // A text wins over a file when both are given. The cursor points at this object's own m_text,
    // which the readers move forward, so a copied Compiler would go on moving the original's text.
    Compiler(Script& script, ScriptStringTable& strings, std::FILE* file, const char* text)
        : m_script(script), m_strings(strings), m_file(text ? nullptr : file), m_text(text),
          m_cursor(text ? &m_text : nullptr)
    {
    }

    void CompileAll()
    {
        if (SourceTooLarge()) {
            m_script.NoteCompileError("script larger than 16 MiB");
            return;
        }
        // The script is itself the outermost scope, at depth 0.
        CompileScope(m_script, 0);
        // Nesting or size past the bounds leaves nothing half-built: the whole script is empty.
        if (m_tooDeep)
            m_script.Clear();
    }

private:
    enum class Item { Literal, Token, End, Error };

    bool SourceTooLarge() const
    {
        const size_t limit = ScriptInterpreter::kMaxSourceBytes;
        // Looks at no more than one byte past the limit, so a text of exactly the limit passes and
        // a huge one is not scanned to its end.
        if (m_text)
            return ::strnlen(m_text, limit + 1) > limit;
        if (!m_file)
            return false;
        long here = std::ftell(m_file);
        // Measures from the current position, since the caller may have read part of the file
        // already, and then seeks back there. A stream that cannot tell its position counts as not
        // too large.
        bool large = here >= 0 && std::fseek(m_file, 0, SEEK_END) == 0 && std::ftell(m_file) - here > static_cast<long>(limit);
        std::fseek(m_file, here < 0 ? 0 : here, SEEK_SET);
        return large;
    }

    // Counts one more node of the script; past the bound the whole compilation fails.
    bool Room()
    {
        // Counts over all scopes together and is never lowered, not even when Fail empties a
        // scope. Repeated uses of one symbol count each time, as each adds an entry to a node
        // list.
        if (++m_nodes <= ScriptInterpreter::kMaxNodes)
            return true;
        m_script.NoteCompileError("script compiles to more than 2000000 nodes");
        m_tooDeep = true;
        return false;
    }

    // One source item: a string literal when one stands here, else a plain token.
    Item Next(std::string& text)
    {
        switch (TextSourceReadQuoted(m_file, m_cursor, text, ScriptInterpreter::kMaxTokenLength)) {
        case TextTokenResult::Token:
            return Item::Literal;
        case TextTokenResult::End:
            return Item::End;
        case TextTokenResult::TooLong:
            return Error("string literal longer than 1023 characters");
        case TextTokenResult::Unterminated:
            return Error("string literal without its closing quote");
        case TextTokenResult::EmptyQuotes:
            return Error("empty string literal");
        case TextTokenResult::NotQuoted:
            break;
        }
        return NextToken(text);
    }

    // Also called directly where a name or the "{" of a function is expected, so that a quote
    // there is not taken as a string literal.
    Item NextToken(std::string& text)
    {
        switch (TextSourceReadToken(m_file, m_cursor, text, ScriptInterpreter::kMaxTokenLength)) {
        case TextTokenResult::Token:
            return Item::Token;
        case TextTokenResult::End:
            return Item::End;
        default:
            return Error("token longer than 1023 characters");
        }
    }

    // Keeps the message for Fail and hands back Item::Error, so a reader can report and return in
    // one statement.
    Item Error(std::string why)
    {
        m_error = std::move(why);
        return Item::Error;
    }

    // A compile error empties the scope being compiled; the enclosing scope goes on.
    void Fail(ScriptScope& scope)
    {
        m_script.NoteCompileError(m_error);
        scope.Clear();
    }

    // depth is that of the enclosing scope, so the deepest scope allowed stands at kMaxScopeDepth.
    // This also bounds the recursion of CompileScope.
    bool Deeper(int depth)
    {
        if (depth < ScriptInterpreter::kMaxScopeDepth)
            return true;
        m_script.NoteCompileError("blocks and functions nested too deeply");
        m_tooDeep = true;
        return false;
    }

    // Compiles tokens into scope until the text ends, a "}" closes it, or an error empties it.
    void CompileScope(ScriptScope& scope, int depth)
    {
        std::string token;
        while (!m_tooDeep) {
            Item item = Next(token);
            if (item == Item::End)
                return;
            if (item == Item::Error) {
                Fail(scope);
                return;
            }
            // Literals are dealt with before the word tests, so a quoted "var" or "}" stays a
            // plain string.
            if (item == Item::Literal) {
                if (!Room())
                    return;
                auto literal = std::make_unique<ScriptString>(token, m_strings.Add(token));
                // The symbol table takes ownership and the node list holds a bare pointer, so the
                // pointer must be taken before the move.
                ScriptNode* node = literal.get();
                scope.AddSymbol(std::move(literal), ScriptScope::kCompiled);
                scope.AddNode(node);
                continue;
            }
            if (token[0] == ';') {
                TextSourceSkipLine(m_file, m_cursor);
                continue;
            }
            if (platform::EqualsNoCase(token, "var")) {
                Item name = NextToken(token);
                if (name == Item::End)
                    return;
                if (name == Item::Error) {
                    Fail(scope);
                    return;
                }
                if (!Room())
                    return;
                // A declaration adds a symbol but no node, so nothing runs where it stands; later
                // uses find this same node and add it to the list.
                scope.AddSymbol(std::make_unique<ScriptNode>(token), ScriptScope::kVariable);
                continue;
            }
            if (platform::EqualsNoCase(token, "func")) {
                if (!CompileFunction(scope, depth))
                    return;
                continue;
            }
            if (token == "{") {
                if (!Room() || !Deeper(depth))
                    return;
                auto block = std::make_unique<ScriptScope>("_SCOPE_", &scope);
                CompileScope(*block, depth + 1);
                // The half-built block is dropped with its unique_ptr. After an ordinary error
                // inside, m_tooDeep stays false and the emptied block is still added below.
                if (m_tooDeep)
                    return;
                ScriptNode* node = block.get();
                scope.AddSymbol(std::move(block), ScriptScope::kCompiled);
                scope.AddNode(node);
                continue;
            }
            // At depth 0 this ends the script, and the text after it is not read.
            if (token == "}")
                return;
            // Symbols are tried before numbers, so after "var 5" the token 5 means the variable
            // and not the constant.
            if (ScriptNode* known = scope.FindSymbol(token)) {
                if (!Room())
                    return;
                scope.AddNode(known);
                continue;
            }
            const char* start = token.c_str();
            char* end = nullptr;
            double number = std::strtod(start, &end);
            // A numeric beginning is enough: "10m" gives the constant 10. Only a token that strtod
            // cannot start on is an unknown word.
            if (end != start) {
                if (!Room())
                    return;
                auto constant = std::make_unique<ScriptConstant>(number);
                ScriptNode* node = constant.get();
                scope.AddSymbol(std::move(constant), ScriptScope::kCompiled);
                scope.AddNode(node);
                continue;
            }
            m_error = "unknown word '" + token + "'";
            Fail(scope);
            return;
        }
    }

    // "func NAME ... {" body "}": tokens between the name and "{" mean nothing. Answers false when
    // the scope must stop compiling.
    bool CompileFunction(ScriptScope& scope, int depth)
    {
        std::string token;
        Item name = NextToken(token);
        if (name == Item::End)
            return false;
        if (name == Item::Error) {
            Fail(scope);
            return false;
        }
        if (!Room())
            return false;
        auto function = std::make_unique<ScriptScope>(token, &scope);
        for (;;) {
            Item item = NextToken(token);
            if (item == Item::End)
                break; // declared all the same, with an empty body
            if (item == Item::Error) {
                // An error before the "{" empties the enclosing scope, whereas one inside the body
                // empties only the function, which is still declared.
                Fail(scope);
                return false;
            }
            if (token[0] == ';') {
                TextSourceSkipLine(m_file, m_cursor);
                continue;
            }
            if (token == "{") {
                if (!Deeper(depth))
                    return false;
                CompileScope(*function, depth + 1);
                if (m_tooDeep)
                    return false;
                break;
            }
        }
        // Added only once the body is compiled, so the enclosing scope does not hold the function
        // while its own body is being read. No node is added, unlike for a block, so the body does
        // not run where it is written.
        scope.AddSymbol(std::move(function), ScriptScope::kFunction);
        return true;
    }

    Script& m_script;
    ScriptStringTable& m_strings;
    std::FILE* m_file;
    const char* m_text;
    // Null when reading from the file; otherwise the address of m_text.
    const char** m_cursor;
    std::string m_error;
    bool m_tooDeep = false; // nesting or size past a bound: the whole script fails
    size_t m_nodes = 0;
};

} // namespace

// Errors are noted on the script, not returned. With neither source the script is left as it was
// and nothing is noted.
void CompileScript(Script& script, ScriptStringTable& strings, std::FILE* file, const char* text)
{
    if (!file && !text)
        return;
    Compiler(script, strings, file, text).CompileAll();
}
