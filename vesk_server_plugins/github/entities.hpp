#pragma once
// Github Entities Module: every entity of the GitHub data model under one include.
#include "vesk_server_plugins/github/entities/commit.hpp"
#include "vesk_server_plugins/github/entities/contributor.hpp"
#include "vesk_server_plugins/github/entities/issue.hpp"
#include "vesk_server_plugins/github/entities/release.hpp"
#include "vesk_server_plugins/github/entities/user.hpp"
