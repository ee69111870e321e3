// The tests' precompiled header: the program's own plus GoogleTest and GoogleMock, which every
// test file includes.
#pragma once
#include "pch.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
