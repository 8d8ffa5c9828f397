#pragma once
// The helper functions every ScriptJson engine holds (not a public interface).

#include <string_view>

namespace quarvel {

inline constexpr std::string_view kScriptJsonSupport = R"js(
function get__nodeValue(str_json, recursion) {
    for (var key in str_json) {
        var value = str_json[key];
        var kind = Object.prototype.toString.call(value);
        if (kind == '[object Object]' || kind == '[object Array]') {
            if (recursion) get__nodeValue(value, recursion);
        } else if (kind == '[object String]' || kind == '[object Number]' ||
                   kind == '[object Boolean]') {
            str_all.push(value);
        }
    }
    return str_all;
}

function get__count(c) {
    return Object.prototype.toString.call(c) == '[object Array]' ? c.length : 0;
}

function get__name_All(a) {
    if (Object.prototype.toString.call(a) != '[object Object]') return '';
    var names = [];
    for (var key in a) {
        if (typeof a[key] != 'function') names.push(key);
    }
    return names.join('\r\n');
}

function get__extend(target, source) {
    if (Object.prototype.toString.call(target) == '[object Array]') {
        if (Object.prototype.toString.call(source) == '[object Array]') {
            for (var i = 0; i < source.length; i++) target.push(source[i]);
        }
        return target;
    }
    for (var key in source) {
        var current = target[key];
        var kind = typeof current;
        var incoming = source[key];
        if (current !== null && kind == 'object' && incoming !== null &&
            typeof incoming == 'object') {
            target[key] = get__extend(current, source[key]);
        } else {
            // Strings, numbers, booleans, null and missing members take the new
            // value, and so does an object that meets a plain value.
            target[key] = source[key];
        }
    }
    return target;
}
)js";

}  // namespace quarvel
