#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "case_list.h"
#include "failure_groups.h"
#include "verdict.h"

// The parts of a run's report around the failures themselves.

// "1 group", "2 groups".
std::string counted(std::size_t count, const std::string& thing);

// A group's report: its example, the count of the others and a few names.
std::string group_report(const CaseList& cases, const FailureGroup& group);

// The cases that pass but for where their run-time stop says it stood.
std::string stop_location_note(const CaseList& cases, const std::map<std::size_t, StopLocations>& notes);

// For each kind of case, how many ran and failed, and in how many groups;
// the last `generated` cases are the generated ones.
std::string category_summary(const CaseList& cases, std::size_t generated, const std::vector<FailureGroup>& groups);
