// The goal statement editor's lists over the mission being edited: its platforms by HULLID, its
// goals by id, and for a campaign mission the campaign's missions (by index) and their goals, read
// from the scenario folder.
#pragma once
#include <functional>
#include <string>

#include "Velmora/editor/StatementEditor.h"

class EditorDocument;

// document answers the document of the moment (a tool may open another after the lists are made);
// ask is left for the owner.
StatementLists DocumentStatementLists(std::function<EditorDocument*()> document, std::string scenarioFolder);
