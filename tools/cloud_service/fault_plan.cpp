#include "fault_plan.h"

#include <climits>
#include <sstream>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "json_text.h"

namespace lumivex_cloud {

namespace {

const struct {
    FaultKind kind;
    const char* name;
} kKinds[] = {
    {FaultKind::http_error, "http_500"},   {FaultKind::errno_answer, "errno"},
    {FaultKind::drop, "drop"},             {FaultKind::stall, "stall"},
    {FaultKind::bad_json, "bad_json"},     {FaultKind::truncated_gzip, "truncated_gzip"},
    {FaultKind::cursor_reset, "cursor_reset"},
};

const long long kMaxCount = 1000000;

const char* const kEndpoints[] = {"picture_diff", "batch_picture_diff", "tag_list", "vector_diff"};

}  // namespace

const char* fault_kind_name(FaultKind kind) {
    for (const auto& known : kKinds) {
        if (known.kind == kind) {
            return known.name;
        }
    }
    return "unknown";
}

bool FaultPlan::add(const std::string& json, Fault* added, std::string* error) {
    boost::property_tree::ptree order;
    try {
        std::istringstream in(json);
        boost::property_tree::read_json(in, order);
    } catch (const std::exception&) {
        *error = "the order is not a JSON object";
        return false;
    }
    Fault fault;
    const std::string kind = order.get<std::string>("kind", "");
    bool known = false;
    for (const auto& entry : kKinds) {
        if (kind == entry.name) {
            fault.kind = entry.kind;
            known = true;
        }
    }
    if (!known) {
        *error = "unknown fault kind \"" + kind + "\"";
        return false;
    }
    fault.endpoint = order.get<std::string>("endpoint", "");
    const struct {
        const char* key;
        long long* value;
    } numbers[] = {{"count", &fault.count}, {"skip", &fault.skip}, {"status", &fault.status},
                   {"errno", &fault.errno_value}, {"ms", &fault.ms}, {"after_bytes", &fault.after_bytes}};
    for (const auto& number : numbers) {
        const auto found = order.find(number.key);
        if (found == order.not_found()) {
            continue;
        }
        // get_value throws where get with a default would quietly keep the default.
        try {
            *number.value = found->second.get_value<long long>();
        } catch (const boost::property_tree::ptree_error&) {
            *error = std::string("\"") + number.key + "\" is not a number";
            return false;
        }
    }
    bool endpoint_known = fault.endpoint.empty();
    for (const char* name : kEndpoints) {
        endpoint_known = endpoint_known || fault.endpoint == name;
    }
    if (!endpoint_known) {
        *error = "unknown endpoint \"" + fault.endpoint + "\"";
        return false;
    }
    if (fault.kind == FaultKind::cursor_reset && fault.endpoint == "tag_list") {
        *error = "the tag list has no cursor to reset";
        return false;
    }
    if (fault.count < 1 || fault.count > kMaxCount || fault.skip < 0 || fault.skip > kMaxCount) {
        *error = "count must be from 1 and skip from 0, up to a million";
        return false;
    }
    if (fault.kind == FaultKind::http_error && (fault.status < 400 || fault.status > 599)) {
        *error = "status must be an HTTP error status";
        return false;
    }
    if (fault.kind == FaultKind::errno_answer && (fault.errno_value == 0 || fault.errno_value < INT_MIN ||
                                                  fault.errno_value > INT_MAX)) {
        *error = "an errno answer needs a non-zero \"errno\"";
        return false;
    }
    fault.id = ++_last_id;
    _faults.push_back(fault);
    *added = fault;
    return true;
}

std::optional<Fault> FaultPlan::take(const std::string& endpoint, bool has_cursor) {
    for (auto it = _faults.begin(); it != _faults.end(); ++it) {
        Fault& fault = *it;
        const bool matches = (fault.endpoint.empty() || fault.endpoint == endpoint) &&
                             (fault.kind != FaultKind::cursor_reset || has_cursor);
        if (!matches) {
            continue;
        }
        if (fault.skip > 0) {
            --fault.skip;
            return std::nullopt;
        }
        Fault taken = fault;
        if (--fault.count == 0) {
            _faults.erase(it);
        }
        return taken;
    }
    return std::nullopt;
}

std::string FaultPlan::pending_json() const {
    std::string out = "[";
    for (const Fault& fault : _faults) {
        if (out.size() > 1) {
            out += ',';
        }
        out += JsonObject()
                   .number("id", fault.id)
                   .text("kind", fault_kind_name(fault.kind))
                   .text("endpoint", fault.endpoint)
                   .number("count", fault.count)
                   .number("skip", fault.skip)
                   .str();
    }
    return out + "]";
}

}  // namespace lumivex_cloud
