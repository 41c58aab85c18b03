// Texts that name the computer come in pairs. The page is built for one platform (the build sets
// VITE_PREVIEW_PLATFORM): the macOS page says "this Mac", every other one "this computer", and the
// other text of each pair is left out of the built page.
export const MACOS = import.meta.env.VITE_PREVIEW_PLATFORM === "macos";
