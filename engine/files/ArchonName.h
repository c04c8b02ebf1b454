#pragma once
// Names of assets inside the databases, interned: equal texts share one stored string across every
// database's asset tables and blob indexes. Creating and releasing one takes the interning factory's
// process-wide recursive mutex.

#include <string>

#include <boost/flyweight.hpp>

namespace engine {

struct archon_flyweight_tag {};

using ArchonName = boost::flyweight<std::string, boost::flyweights::tag<archon_flyweight_tag>>;

}  // namespace engine
