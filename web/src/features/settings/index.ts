// The settings screen's sections, each keeping its own state.
export { AccountSection } from "./AccountSection";
export { EngineSection } from "./EngineSection";
export { ThemeSection } from "./ThemeSection";
