#ifndef LUMIVEX_TOOLS_CLOUD_SERVICE_SERVER_ITEMS_H
#define LUMIVEX_TOOLS_CLOUD_SERVICE_SERVER_ITEMS_H

// The generator's records as the cloud service sends them: each record
// turned back into the server item that the component's record conversion
// reads, so that converting the item gives the record again.

#include <string>

#include <boost/property_tree/ptree.hpp>

#include "sample_library.h"

namespace lumivex_cloud {

// JSON objects, one per item of a "list".
std::string picture_item(const boost::property_tree::ptree& record);
// Written from the picture itself: its record would be a tree of hundreds of
// numbers, far slower to make than the text.
std::string vector_item(const lumivex_sample::SamplePicture& picture);
// Tags and people share the item shape of the tag list.
std::string tag_item(const boost::property_tree::ptree& record);

}  // namespace lumivex_cloud

#endif
