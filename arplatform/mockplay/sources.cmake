# The mock-play tool: play configurations with player profiles and their mock players.
list(APPEND TORV_ARPLATFORM_SOURCES mockplay/mock_play_configuration.cpp mockplay/mock_player.cpp)
