#ifndef LUMIVEX_BASE_DARWIN_PROPERTY_LIST_H
#define LUMIVEX_BASE_DARWIN_PROPERTY_LIST_H

// Property lists as bundles carry them, read into property trees: a dict
// becomes a tree of its keys in order, an array a tree of unnamed children,
// a string, integer, real, date or data value its text, and true and false
// the texts "true" and "false". Only the XML form is read, not the binary one.

#include <string>

#include <boost/optional.hpp>
#include <boost/property_tree/ptree.hpp>

namespace quendra {
namespace drovik {
namespace base {
namespace darwin {

// A <plist> document holding one value; none when the text is no such
// document or nests deeper than 64 levels.
boost::optional<boost::property_tree::ptree> read_xml_property_list(const std::string& text);

// A .strings file in UTF-8: "key" = "value"; pairs (the quotes may be left
// out of plain words), with /* */ and // comments and the escapes \" \\ \n
// \t. None when the text does not follow that form.
boost::optional<boost::property_tree::ptree> read_strings_file(const std::string& text);

}  // namespace darwin
}  // namespace base
}  // namespace drovik
}  // namespace quendra

#endif
