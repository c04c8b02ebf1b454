#include "engine/files/Archon.h"

#include <algorithm>

#include <boost/regex.hpp>

#include "engine/core/dbg/Print.h"

KR_CLASS_IMPL(engine::ArchonDb, engine::class_base, "engine::ArchonDb")

namespace engine {

Archon& Archon::instance() {
    static Archon archon;
    return archon;
}

bool Archon::mount(const std::shared_ptr<ArchonDb>& database) {
    if (!database) {
        dbg::print("NULL pointer passed into Archon::mount");
        return false;
    }
    if (std::find(m_mounted.begin(), m_mounted.end(), database) != m_mounted.end()) {
        dbg::print("Archon::mount - WARNING - Trying to load Archon DB '%s' twice",
                   database->getName().c_str());
        return false;
    }
    database->m_archon = this;
    if (!database->mount()) {
        database->m_archon = nullptr;
        dbg::print("Archon::mount - Unable to mount '%s'", database->getName().c_str());
        return false;
    }
    m_mounted.push_back(database);
    m_by_name[database->getName()] = database;
    dbg::print("Archon::mount - Succesfully mounted '%s'", database->getName().c_str());
    return true;
}

std::shared_ptr<File> Archon::open(const URI& uri) const {
    URI request = uri;
    const bool bySymbol = request.scheme() == "?";
    if (bySymbol || request.scheme() == "?*") {
        for (auto it = m_mounted.rbegin(); it != m_mounted.rend(); ++it) {
            request.setScheme((*it)->getName());
            std::shared_ptr<File> file = bySymbol ? (*it)->openFile(request) : (*it)->openFileByPath(request);
            if (file) {
                return file;
            }
        }
        return nullptr;
    }
    const auto found = m_by_name.find(request.scheme());
    if (found == m_by_name.end()) {
        return nullptr;
    }
    request.setScheme(found->first);
    if (std::shared_ptr<File> file = found->second->openFile(request)) {
        return file;
    }
    return found->second->openFileByPath(request);
}

void Archon::findURIs(const std::string& scheme, const std::string& pattern,
                      std::vector<std::shared_ptr<File>>& out) const {
    const boost::regex expression(pattern, boost::regex::perl | boost::regex::no_except);
    if (expression.empty() || expression.status() != 0) {
        dbg::print("Archon::findURIs - error compiling regex: '%s'", pattern.c_str());
        return;
    }
    ArchonDb::FileMap found;
    found.reserve(100);
    if (scheme == "?") {
        for (auto it = m_mounted.rbegin(); it != m_mounted.rend(); ++it) {
            (*it)->findURIs(found, pattern, expression);
        }
    } else if (const auto database = m_by_name.find(scheme); database != m_by_name.end()) {
        database->second->findURIs(found, pattern, expression);
    }
    out.reserve(out.size() + found.size());
    for (auto& entry : found) {
        out.push_back(std::move(entry.second));
    }
}

}  // namespace engine
