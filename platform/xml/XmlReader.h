// The XML layer: a document read element by element (expat), with each element's text handed
// over whole, however the parser splits it.
#pragma once
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace platform::xml {

using XmlAttributes = std::vector<std::pair<std::string, std::string>>;

class XmlHandler {
public:
    virtual ~XmlHandler() = default;
    // False stops the parse, which then fails.
    virtual bool StartElement(const std::string& name, const XmlAttributes& attributes) = 0;
    // The text directly inside the element, entities resolved.
    virtual void EndElement(const std::string& name, const std::string& text) = 0;
};

// False for a malformed document or one the handler stopped; error says where.
bool ParseXml(const char* data, size_t size, XmlHandler& handler, std::string* error);

} // namespace platform::xml
