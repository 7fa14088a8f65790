// The XML layer over expat.
#include "platform/xml/XmlReader.h"

#include <expat.h>

#include <climits>

namespace platform::xml {

namespace {

// Feeds a whole document to expat in one call and turns its C callbacks into XmlHandler calls. The
// callbacks share one Context on ParseXml's stack: Start pushes an empty text, Characters appends
// to the innermost one, and End pops it and hands it over. If element a holds x, then a child b
// holding y, then z, the handler gets b with y first and then a with xz.
struct Context {
    XML_Parser parser;
    XmlHandler* handler;
    std::vector<std::string> texts; // one per open element
    bool stopped = false;
};

void Start(void* data, const XML_Char* name, const XML_Char** attributes)
{
    auto* c = static_cast<Context*>(data);
    XmlAttributes list;
    for (size_t i = 0; attributes && attributes[i] && attributes[i + 1]; i += 2)
        list.emplace_back(attributes[i], attributes[i + 1]);
    // Pushed before the handler runs, so the stack matches the open elements even if the handler
    // stops the parse.
    c->texts.emplace_back();
    if (!c->handler->StartElement(name, list)) {
        c->stopped = true;
        XML_StopParser(c->parser, XML_FALSE);
    }
}

void End(void* data, const XML_Char* name)
{
    auto* c = static_cast<Context*>(data);
    std::string text;
    if (!c->texts.empty()) {
        text = std::move(c->texts.back());
        c->texts.pop_back();
    }
    c->handler->EndElement(name, text);
}

void Characters(void* data, const XML_Char* s, int len)
{
    auto* c = static_cast<Context*>(data);
    // A name or number has no business being long: the rest is not kept.
    if (!c->texts.empty() && len > 0 && c->texts.back().size() < 4096)
        c->texts.back().append(s, static_cast<size_t>(len));
}

} // namespace

bool ParseXml(const char* data, size_t size, XmlHandler& handler, std::string* error)
{
    if (size > static_cast<size_t>(INT_MAX)) {
        if (error)
            *error = "too large";
        return false;
    }
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser)
        return false;
    Context c{parser, &handler, {}, false};
    XML_SetUserData(parser, &c);
    XML_SetElementHandler(parser, &Start, &End);
    XML_SetCharacterDataHandler(parser, &Characters);
    const bool ok = XML_Parse(parser, data, static_cast<int>(size), XML_TRUE) == XML_STATUS_OK && !c.stopped;
    // The message is built before XML_ParserFree because the error code and line live in the
    // parser.
    if (!ok && error) {
        *error = c.stopped ? std::string("stopped") :
                             std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line " +
                                 std::to_string(XML_GetCurrentLineNumber(parser));
    }
    XML_ParserFree(parser);
    return ok;
}

} // namespace platform::xml
